// The application notes board: a list of note cards and, in place of it, the note editor.
import { useCallback, useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import { api, errorText } from '../../ipc/ipc';
import { NoteEditor, type EditorOpen } from './NoteEditor';
import {
  NEW_KEY,
  OPEN_KEY,
  blankNote,
  colourStyle,
  dayMonth,
  isPinned,
  newDrafts,
  preview,
  readDrafts,
  reminderText,
  reorderIds,
  repeatLabel,
  shownNotes,
  type Chip,
  type Note,
} from './logic';
import './notes.css';

const CHIPS: [Chip, string][] = [
  ['all', 'All'],
  ['pinned', 'Pinned'],
  ['reminders', 'Reminders'],
  ['tagged', 'Tagged'],
  ['deleted', 'Deleted'],
];

const say = (t: string) => useBoard.getState().say(t);

function asNotes(v: unknown): Note[] {
  return Array.isArray(v) ? (v as Note[]).filter((n) => n && typeof n.id === 'string') : [];
}

// A new note linked to a project, when another view asked for one; the request is used once.
function requestedNewNote(): Note | null {
  try {
    const raw = sessionStorage.getItem(NEW_KEY);
    if (!raw) return null;
    sessionStorage.removeItem(NEW_KEY);
    const req = JSON.parse(raw) as { board_id?: string; label?: string };
    if (!req?.board_id) return null;
    const n = blankNote();
    n.links = [
      { board_id: req.board_id, item_id: `board:${req.board_id}`, label: req.label || 'Project' },
    ];
    return n;
  } catch {
    return null;
  }
}

export function NotesView() {
  const [live, setLive] = useState<Note[]>([]);
  const [bin, setBin] = useState<Note[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [chip, setChip] = useState<Chip>('all');
  const [search, setSearch] = useState('');
  const [drafts, setDrafts] = useState(readDrafts);
  const [open, setOpen] = useState<EditorOpen | null>(null);
  const [dragId, setDragId] = useState<string | null>(null);

  const reload = useCallback(async () => {
    try {
      setLive(asNotes(await api.notesList()));
    } catch (e) {
      say(errorText(e));
    }
    try {
      setBin(asNotes(await api.notesListDeleted()));
    } catch {
      setBin([]);
    }
    setDrafts(readDrafts());
    setLoaded(true);
  }, []);

  useEffect(() => {
    const t = setTimeout(() => void reload(), 0);
    return () => clearTimeout(t);
  }, [reload]);

  // Another view asked for a new note linked to its project.
  useEffect(() => {
    const t = setTimeout(() => {
      const n = requestedNewNote();
      if (n) setOpen({ note: n, key: `new-${Date.now()}`, isNew: true, fromDraft: false });
    }, 0);
    return () => clearTimeout(t);
  }, []);

  // A note asked for by another view opens once it has been loaded.
  useEffect(() => {
    if (!loaded) return;
    let id: string | null = null;
    try {
      id = sessionStorage.getItem(OPEN_KEY);
    } catch {
      return;
    }
    const note = id ? live.find((n) => n.id === id) : undefined;
    if (!note) return;
    sessionStorage.removeItem(OPEN_KEY);
    openNote(note);
  }, [loaded, live]);

  function openNote(note: Note) {
    const d = readDrafts()[note.id];
    if (d) setOpen({ note: d, start: note, key: note.id, isNew: false, fromDraft: true });
    else setOpen({ note, key: note.id, isNew: false, fromDraft: false });
  }

  const closeEditor = (changed: boolean) => {
    setOpen(null);
    setDrafts(readDrafts());
    if (changed) void reload();
  };

  if (open) return <NoteEditor open={open} onClose={closeEditor} />;

  const shown = shownNotes(live, bin, chip, search);
  const extra = newDrafts(drafts, chip, search);
  const canDrag = chip !== 'deleted' && !search.trim();

  const drop = async (onto: Note) => {
    const from = dragId;
    setDragId(null);
    if (!from || !canDrag || isPinned(onto)) return;
    const ids = reorderIds(shown, from, onto.id);
    if (!ids) return;
    const byId = new Map(live.map((n) => [n.id, n]));
    setLive(ids.map((i) => byId.get(i)).filter((n): n is Note => Boolean(n)));
    try {
      await api.notesReorder(ids);
    } catch (e) {
      say(errorText(e));
      void reload();
    }
  };

  const emptyText = search.trim()
    ? 'No notes match.'
    : chip === 'deleted'
      ? 'The recycle bin is empty.'
      : 'Nothing here yet.';

  return (
    <section className="notes-view" data-view-module="NotesView">
      <header className="notes-head">
        <h1>Notes</h1>
        <div className="notes-chips" role="tablist">
          {CHIPS.map(([key, label]) => (
            <button
              type="button"
              key={key}
              role="tab"
              aria-selected={chip === key}
              className={chip === key ? 'notes-chip ui-chip on' : 'notes-chip ui-chip'}
              onClick={() => setChip(key)}
            >
              {label}
              {key === 'deleted' && bin.length > 0 ? ` (${bin.length})` : ''}
            </button>
          ))}
        </div>
        <input
          className="notes-search ui-field"
          type="search"
          placeholder="Search notes, tags…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        {chip === 'deleted' ? (
          bin.length > 0 ? (
            <button
              type="button"
              className="btn btn-danger"
              onClick={async () => {
                try {
                  await api.notesPurge();
                  say('Recycle bin emptied');
                } catch (e) {
                  say(errorText(e));
                }
                void reload();
              }}
            >
              Empty bin
            </button>
          ) : null
        ) : (
          <button
            type="button"
            className="btn btn-primary"
            onClick={() =>
              setOpen({
                note: blankNote(),
                key: `new-${Date.now()}`,
                isNew: true,
                fromDraft: false,
              })
            }
          >
            New note
          </button>
        )}
      </header>
      {shown.length === 0 && extra.length === 0 ? (
        <div className="ui-empty notes-empty">{emptyText}</div>
      ) : (
        <div className="notes-grid">
          {chip !== 'deleted' &&
            extra.map(({ key, draft }) => (
              <button
                type="button"
                key={key}
                className="note-card note-draft"
                style={colourStyle(draft.color)}
                onClick={() =>
                  setOpen({ note: draft, key, isNew: true, fromDraft: true, start: blankNote() })
                }
              >
                <span className="note-badge">Draft · not saved</span>
                <span className="note-title">{draft.title || 'Untitled note'}</span>
                <span className="note-body">{preview(draft.body, 120)}</span>
                <span className="note-date">{dayMonth(draft._at)}</span>
              </button>
            ))}
          {shown.map((n) => {
            const deleted = chip === 'deleted';
            const links = n.links ?? [];
            const body = preview(n.body, 120);
            return (
              <div
                key={n.id}
                className={`note-card${dragId === n.id ? ' dragging' : ''}`}
                style={colourStyle(n.color)}
                role={deleted ? undefined : 'button'}
                tabIndex={deleted ? undefined : 0}
                draggable={canDrag && !isPinned(n)}
                onDragStart={() => setDragId(n.id)}
                onDragOver={(e) => {
                  if (canDrag && dragId && !isPinned(n)) e.preventDefault();
                }}
                onDrop={(e) => {
                  e.preventDefault();
                  void drop(n);
                }}
                onDragEnd={() => setDragId(null)}
                onClick={() => {
                  if (!deleted) openNote(n);
                }}
                onKeyDown={(e) => {
                  if (!deleted && e.key === 'Enter') openNote(n);
                }}
              >
                <div className="note-top">
                  {!deleted && drafts[n.id] ? (
                    <span className="note-badge" title="You have unsaved changes on this note">
                      Unsaved changes
                    </span>
                  ) : null}
                  <span className="note-title">{n.title || 'Untitled note'}</span>
                  {deleted ? (
                    <button
                      type="button"
                      className="note-icon-btn"
                      title="Restore this note"
                      aria-label="Restore this note"
                      onClick={async (e) => {
                        e.stopPropagation();
                        try {
                          await api.noteRestore(n.id);
                          say('Note restored');
                        } catch (err) {
                          say(errorText(err));
                        }
                        void reload();
                      }}
                    >
                      ↩︎
                    </button>
                  ) : (
                    <button
                      type="button"
                      className="note-icon-btn"
                      title={isPinned(n) ? 'Unpin' : 'Pin'}
                      aria-label={isPinned(n) ? 'Unpin' : 'Pin'}
                      style={{ opacity: isPinned(n) ? 1 : 0.35 }}
                      onClick={async (e) => {
                        e.stopPropagation();
                        try {
                          await api.noteSetPin(n.id, !isPinned(n));
                        } catch (err) {
                          say(errorText(err));
                        }
                        void reload();
                      }}
                    >
                      📌
                    </button>
                  )}
                </div>
                {links.length > 0 ? (
                  <div className="note-links">
                    {links.slice(0, 3).map((l, i) => (
                      <span key={i} className="note-link">
                        {l.label}
                      </span>
                    ))}
                    {links.length > 3 ? (
                      <span className="note-link">+{links.length - 3}</span>
                    ) : null}
                  </div>
                ) : null}
                <div className={body ? 'note-body' : 'note-body empty'}>{body || 'Empty note'}</div>
                {n.reminder_at ? (
                  <div className="note-reminder">
                    ⏰ {reminderText(n.reminder_at)}
                    {n.repeat ? ` · ${repeatLabel(n.repeat)}` : ''}
                  </div>
                ) : null}
                <div className="note-date">{dayMonth(n.updated_at)}</div>
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
