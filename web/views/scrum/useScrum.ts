// The open board's scrum document as React state, read again on every change event.
import { useEffect, useState } from 'react';
import { readScrumDocument, SCRUM_CHANGED, type ScrumDocument } from '../../scrum/document';
import { updateScrumDocument, type ScrumOp } from '../../scrum/operations';

/** The document and when it was last read, so figures that count days from now are never
 * older than the data they are drawn from. */
export function useScrumDocument(boardId: string | null): {
  doc: ScrumDocument | null;
  at: number;
} {
  const read = (id: string | null) => ({ doc: id ? readScrumDocument(id) : null, at: Date.now() });
  const [state, setState] = useState(() => read(boardId));
  const [seen, setSeen] = useState(boardId);
  if (seen !== boardId) {
    setSeen(boardId);
    setState(read(boardId));
  }
  useEffect(() => {
    if (!boardId) return;
    const onChange = () => setState({ doc: readScrumDocument(boardId), at: Date.now() });
    window.addEventListener(SCRUM_CHANGED, onChange);
    return () => window.removeEventListener(SCRUM_CHANGED, onChange);
  }, [boardId]);
  return state;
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
