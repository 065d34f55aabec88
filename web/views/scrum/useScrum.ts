// The open board's scrum document as React state, read again on every change event.
import { useEffect, useState } from 'react';
import { readScrumDocument, SCRUM_CHANGED, type ScrumDocument } from '../../scrum/document';
import { updateScrumDocument, type ScrumOp } from '../../scrum/operations';

export function useScrumDocument(boardId: string | null): ScrumDocument | null {
  const [doc, setDoc] = useState<ScrumDocument | null>(() =>
    boardId ? readScrumDocument(boardId) : null,
  );
  const [seen, setSeen] = useState(boardId);
  if (seen !== boardId) {
    setSeen(boardId);
    setDoc(boardId ? readScrumDocument(boardId) : null);
  }
  useEffect(() => {
    if (!boardId) return;
    const read = () => setDoc(readScrumDocument(boardId));
    window.addEventListener(SCRUM_CHANGED, read);
    return () => window.removeEventListener(SCRUM_CHANGED, read);
  }, [boardId]);
  return doc;
}

/** The current time, moving on every `stepMs`. */
export function useNow(stepMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), stepMs);
    return () => clearInterval(t);
  }, [stepMs]);
  return now;
}

export function change(boardId: string, op: ScrumOp): void {
  updateScrumDocument(boardId, op);
}

/** The time an action is stamped with; read when the action runs, never while drawing. */
export const clock = () => Date.now();
