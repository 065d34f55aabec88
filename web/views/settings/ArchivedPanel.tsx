// Archived projects: the list, restore, and a read-only preview of one.
import { useCallback, useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import { displayValue } from '../../board/cells';
import type { Board, BoardBundle } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import { britishDate } from './projectBin';
import { Glyph } from '../../ui/Icon';
import { ModalLayer } from '../../ui/ModalLayer';

function safeText(fn: () => string): string {
  try {
    return fn();
  } catch {
    return '';
  }
}

function Preview({ board, onClose }: { board: Board; onClose: () => void }) {
  const [bundle, setBundle] = useState<BoardBundle | null>(null);
  const [folder, setFolder] = useState('');
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    api.getBoard(board.id).then(
      (b) => live && setBundle(b as BoardBundle),
      (e) => live && setError(errorText(e)),
    );
    api.getProjectFolder(board.id).then(
      (f) => {
        const path = (f as { folder?: unknown } | null)?.folder;
        if (live && typeof path === 'string') setFolder(path);
      },
      () => {},
    );
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', key);
    return () => {
      live = false;
      window.removeEventListener('keydown', key);
    };
  }, [board.id, onClose]);

  const items = bundle?.items.filter((i) => !i.deleted_at) ?? [];
  const cols = bundle
    ? bundle.columns
        .slice()
        .sort((a, b) => a.pos - b.pos)
        .slice(0, 6)
    : [];
  const cell = (itemId: string, colId: string) =>
    bundle?.cells.find((c) => c.item_id === itemId && c.column_id === colId)?.value ?? null;

  return (
    <ModalLayer>
      <div
        className="sheet-backdrop"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) onClose();
        }}
      >
        <div
          className="dlg st-preview"
          role="dialog"
          aria-modal="true"
          aria-label="Archived project preview"
        >
          <button
            type="button"
            className="dlg-close"
            title="Back"
            aria-label="Back"
            onClick={onClose}
          >
            ✕
          </button>
          <h2 className="dlg-title">
            {bundle?.board.name ?? (error ? board.name : 'Loading…')}{' '}
            <span className="st-badge">Read only</span>
          </h2>
          {folder ? <p className="st-muted st-path">{folder}</p> : null}
          {error ? (
            <div className="st-banner st-error">
              Could not open this project
              <div>{error}</div>
            </div>
          ) : bundle ? (
            <>
              <div className="st-figures">
                {(
                  [
                    ['Groups', bundle.groups.length],
                    ['Items', items.length],
                    ['Columns', bundle.columns.length],
                    ['People', bundle.people.length],
                  ] as const
                ).map(([k, v]) => (
                  <div key={k} className="st-figure">
                    <b>{v}</b>
                    <span>{k}</span>
                  </div>
                ))}
              </div>
              {items.length === 0 ? (
                <p className="st-muted">This project has no items</p>
              ) : (
                bundle.groups
                  .slice()
                  .sort((a, b) => a.pos - b.pos)
                  .map((g) => {
                    const own = items.filter((i) => i.group_id === g.id);
                    if (own.length === 0) return null;
                    return (
                      <div key={g.id} className="st-group" style={{ borderLeftColor: g.color }}>
                        <div className="st-group-title">
                          {g.title} <span className="st-muted">{own.length}</span>
                        </div>
                        <table className="st-table">
                          <thead>
                            <tr>
                              <th>Item</th>
                              {cols.map((c) => (
                                <th key={c.id}>{c.title}</th>
                              ))}
                            </tr>
                          </thead>
                          <tbody>
                            {own.map((i) => (
                              <tr key={i.id}>
                                <td>{i.name}</td>
                                {cols.map((c) => (
                                  <td key={c.id}>
                                    {safeText(() =>
                                      displayValue(cell(i.id, c.id), c, bundle.people),
                                    )}
                                  </td>
                                ))}
                              </tr>
                            ))}
                          </tbody>
                        </table>
                      </div>
                    );
                  })
              )}
            </>
          ) : null}
        </div>
      </div>
    </ModalLayer>
  );
}

export function ArchivedPanel() {
  const archived = useBoard((s) => s.archivedBoards);
  const [busy, setBusy] = useState('');
  const [viewing, setViewing] = useState<Board | null>(null);
  const close = useCallback(() => setViewing(null), []);

  useEffect(() => {
    void useBoard.getState().refreshBoards();
  }, []);

  return (
    <section className="st-panel" data-panel="archived">
      <h2>Archived projects</h2>
      <p className="st-muted">
        Completed projects are moved to the <b>Archived Projects</b> folder on disk. They are hidden
        from the sidebar, Home, dashboards, mirror and dependency pickers. Nothing is deleted —
        restore one at any time.
      </p>
      {archived.length === 0 ? (
        <div className="ui-empty st-empty">
          <div className="st-empty-icon">
            <Glyph of="📦" size={32} />
          </div>
          <h3>No archived projects</h3>
          <p>Archive a completed project from the sidebar to file it away here.</p>
        </div>
      ) : (
        <ul className="st-list">
          {archived.map((b) => (
            <li key={b.id} className="st-card" data-archived-board={b.id}>
              <span className="st-icon" aria-hidden="true">
                <Glyph of={b.icon || '📋'} size={18} />
              </span>
              <div className="st-card-body">
                <div className="st-card-title">{b.name}</div>
                <div className="st-muted">Archived · created {britishDate(b.created_at)}</div>
              </div>
              <button type="button" className="btn" onClick={() => setViewing(b)}>
                View
              </button>
              <button
                type="button"
                className="btn"
                disabled={!!busy}
                onClick={async () => {
                  setBusy(b.id);
                  try {
                    await useBoard.getState().restoreProject(b.id);
                  } finally {
                    setBusy('');
                  }
                }}
              >
                {busy === b.id ? 'Restoring…' : 'Restore'}
              </button>
            </li>
          ))}
        </ul>
      )}
      {viewing ? <Preview board={viewing} onClose={close} /> : null}
    </section>
  );
}
