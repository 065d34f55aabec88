// The notes linked to the open project or its items; opening one goes to the notes board.
import { useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import { api } from '../../ipc/ipc';
import {
  NEW_KEY,
  OPEN_KEY,
  colourStyle,
  isPinned,
  preview,
  projectNotes,
  type Note,
} from './logic';
import './notes.css';

function weekdayDate(ms: number | undefined): string {
  if (!ms) return '';
  return new Date(ms).toLocaleDateString('en-GB', {
    weekday: 'short',
    day: 'numeric',
    month: 'short',
  });
}

export function ProjNotesView() {
  const bundle = useBoard((s) => s.bundle);
  const setView = useBoard((s) => s.setView);
  const boardId = bundle?.board.id ?? null;
  const [data, setData] = useState<{ board: string | null; notes: Note[] }>({
    board: null,
    notes: [],
  });

  useEffect(() => {
    if (!boardId) return;
    let alive = true;
    api.notesList().then(
      (v) => {
        if (alive) setData({ board: boardId, notes: Array.isArray(v) ? (v as Note[]) : [] });
      },
      () => {
        if (alive) setData({ board: boardId, notes: [] });
      },
    );
    return () => {
      alive = false;
    };
  }, [boardId]);
  const notes = data.board === boardId && boardId ? projectNotes(data.notes, boardId) : null;

  if (!bundle || !boardId) return null;

  const go = (key: string, value: string) => {
    try {
      sessionStorage.setItem(key, value);
    } catch {
      // the notes board opens all the same
    }
    setView('notes');
  };

  return (
    <section className="notes-view" data-view-module="ProjNotesView">
      <header className="notes-head pnotes-head">
        <div style={{ flex: 1 }}>
          <h1>Notes</h1>
          <p>Notes tagged to this project or any of its items</p>
        </div>
        <button
          type="button"
          className="btn btn-primary"
          onClick={() =>
            go(NEW_KEY, JSON.stringify({ board_id: boardId, label: bundle.board.name }))
          }
        >
          ＋ New note
        </button>
      </header>
      {notes === null ? (
        <div className="ui-empty notes-empty">Loading…</div>
      ) : notes.length === 0 ? (
        <div className="ui-empty notes-empty">No notes tagged to this project yet.</div>
      ) : (
        <div className="notes-grid pnotes-grid">
          {notes.map((n) => (
            <button
              type="button"
              key={n.id}
              className="note-card"
              title="Open this note"
              style={colourStyle(n.color === 'default' ? null : n.color, '#1b1b1b')}
              onClick={() => go(OPEN_KEY, n.id)}
            >
              <span className="note-title">
                {isPinned(n) ? '📌 ' : ''}
                {n.title || 'Untitled note'}
              </span>
              <span className="note-body">{preview(n.body, 170)}</span>
              <span className="note-links">
                {(n.links ?? [])
                  .filter((l) => l.board_id === boardId)
                  .slice(0, 3)
                  .map((l, i) => (
                    <span key={i} className="note-link">
                      {l.label.split(' · ')[0]}
                    </span>
                  ))}
              </span>
              <span className="note-date">{weekdayDate(n.updated_at)}</span>
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
