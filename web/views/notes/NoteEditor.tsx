// The note editor: title, rich body, colour, reminder, repeat and item links. Nothing reaches
// the backend until Save; leaving keeps the edit as a draft.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import { sanitizeRichHtml } from '../../board/richText';
import { api, errorText } from '../../ipc/ipc';
import { confirm } from '../../ui/Dialog';
import {
  NOTE_COLOURS,
  REPEATS,
  colourStyle,
  dropDraft,
  fromLocalInput,
  isPinned,
  keepDraft,
  leaveOutcome,
  mentionQuery,
  projectHits,
  toLocalInput,
  type Note,
  type NoteLink,
} from './logic';

export interface EditorOpen {
  note: Note;
  // the saved note the edit started from; the note itself when absent
  start?: Note;
  key: string;
  isNew: boolean;
  fromDraft: boolean;
}

interface Hit {
  item_id: string;
  name: string;
  board_id: string;
}

const say = (t: string) => useBoard.getState().say(t);

const FORMATS: [string, string, string][] = [
  ['bold', 'Bold', 'B'],
  ['italic', 'Italic', 'I'],
  ['underline', 'Underline', 'U'],
  ['strikeThrough', 'Strikethrough', 'S'],
  ['insertUnorderedList', 'Bulleted list', '•'],
  ['insertOrderedList', 'Numbered list', '1.'],
];

const SIZES: [string, string][] = [
  ['1', 'Small'],
  ['3', 'Normal'],
  ['5', 'Large'],
  ['7', 'Huge'],
];

export function NoteEditor({
  open,
  onClose,
}: {
  open: EditorOpen;
  onClose: (changed: boolean) => void;
}) {
  const boards = useBoard((s) => s.boards);
  const start = useMemo(() => {
    const s = open.start ?? open.note;
    return { ...s, body: sanitizeRichHtml(s.body) };
  }, [open]);
  const [note, setNote] = useState<Note>(() => ({
    ...open.note,
    body: sanitizeRichHtml(open.note.body),
    links: open.note.links ?? [],
  }));
  const [mention, setMention] = useState<string | null>(null);
  const [panel, setPanel] = useState<{ id: string; name: string } | null>(null);
  const [filter, setFilter] = useState('');
  const [hits, setHits] = useState<Hit[]>([]);
  const bodyRef = useRef<HTMLDivElement>(null);
  const noteRef = useRef(note);
  useEffect(() => {
    noteRef.current = note;
  }, [note]);

  useEffect(() => {
    if (bodyRef.current) bodyRef.current.innerHTML = note.body;
    // the body is filled once; later edits come from the editable area itself
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Items of the chosen project, searched again 200 ms after the filter last changed.
  useEffect(() => {
    if (!panel) return;
    const q = filter.trim();
    let alive = true;
    const t = setTimeout(async () => {
      if (!q) {
        setHits([]);
        return;
      }
      try {
        const r = (await api.search(q, panel.id)) as Hit[];
        if (alive) setHits(Array.isArray(r) ? r.slice(0, 50) : []);
      } catch (e) {
        if (alive) setHits([]);
        say(errorText(e));
      }
    }, 200);
    return () => {
      alive = false;
      clearTimeout(t);
    };
  }, [panel, filter]);

  const patch = (p: Partial<Note>) => setNote((n) => ({ ...n, ...p }));

  const leave = () => {
    const now = noteRef.current;
    const out = leaveOutcome(now, start, open.isNew, open.fromDraft);
    if (out === 'drop') dropDraft(open.key);
    if (out === 'draft-new' || out === 'draft') {
      keepDraft(open.key, { ...now, _new: open.isNew || undefined, _at: Date.now() });
      say(
        out === 'draft-new'
          ? 'Kept as a draft — it is only created when you click Save'
          : 'Changes kept as a draft — click Save to apply them',
      );
    }
    onClose(false);
  };

  const leaveRef = useRef(leave);
  useEffect(() => {
    leaveRef.current = leave;
  });
  const listOpen = mention !== null;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !listOpen) leaveRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [listOpen]);

  const save = async () => {
    const n = noteRef.current;
    const out: Record<string, unknown> = {
      title: n.title.trim() || 'Untitled note',
      body: n.body,
      color: n.color,
      reminder_at: n.reminder_at ?? null,
      repeat: n.repeat || null,
      links: n.links,
      pinned: isPinned(n),
    };
    if (!open.isNew) out.id = n.id;
    try {
      await api.noteSave(out);
    } catch (e) {
      say(errorText(e));
      return;
    }
    dropDraft(open.key);
    say('Note saved');
    onClose(true);
  };

  const discard = async () => {
    if (open.isNew) {
      const ok = await confirm('Discard this new note?', { confirmText: 'Discard', danger: true });
      if (!ok) return;
    }
    dropDraft(open.key);
    onClose(false);
  };

  const remove = async () => {
    dropDraft(open.key);
    if (open.isNew) return onClose(false);
    try {
      await api.noteDelete(note.id);
      say('Note moved to the recycle bin');
    } catch (e) {
      say(errorText(e));
    }
    onClose(true);
  };

  const onBodyInput = () => {
    const el = bodyRef.current;
    if (!el) return;
    patch({ body: el.innerHTML });
    setMention(mentionQuery(el.textContent ?? ''));
  };

  const format = (cmd: string, value?: string) => {
    bodyRef.current?.focus();
    document.execCommand(cmd, false, value);
    onBodyInput();
  };

  const chooseProject = (b: { id: string; name: string }) => {
    bodyRef.current?.focus();
    document.execCommand('insertText', false, `${b.name} `);
    onBodyInput();
    setMention(null);
    setPanel({ id: b.id, name: b.name });
    setFilter('');
  };

  const toggleLink = (h: Hit) => {
    if (!panel) return;
    if (note.links.some((l) => l.item_id === h.item_id)) return;
    const link: NoteLink = {
      board_id: panel.id,
      item_id: h.item_id,
      label: `${h.name} · ${panel.name}`,
    };
    patch({ links: [...note.links, link] });
  };

  const openLinkedProject = async (l: NoteLink) => {
    leave();
    const s = useBoard.getState();
    s.setView('table');
    await s.loadBoard(l.board_id);
  };

  const mentionHits = mention !== null ? projectHits(boards, mention) : [];

  return (
    <section className="notes-view note-editor" data-view-module="NotesView">
      <div className="note-ed-bar">
        <button type="button" className="btn" onClick={leave}>
          All notes
        </button>
        <span className="note-ed-hint">
          {open.isNew
            ? 'New note — it is only created when you click Save'
            : 'Changes are only applied when you click Save'}
        </span>
        <button
          type="button"
          className={isPinned(note) ? 'btn on' : 'btn'}
          aria-pressed={isPinned(note)}
          onClick={() => patch({ pinned: !isPinned(note) })}
        >
          {isPinned(note) ? 'Pinned' : 'Pin'}
        </button>
        <button type="button" className="btn" onClick={leave}>
          Keep as draft
        </button>
        <button type="button" className="btn btn-primary" onClick={() => void save()}>
          Save
        </button>
        <button type="button" className="btn btn-danger" onClick={() => void remove()}>
          🗑 Delete
        </button>
      </div>
      <div className="note-sheet" style={colourStyle(note.color)}>
        <input
          className="note-ed-title"
          placeholder="Note title"
          aria-label="Note title"
          value={note.title}
          onChange={(e) => patch({ title: e.target.value })}
        />
        <div className="note-ed-tools" role="toolbar">
          {FORMATS.map(([cmd, tip, text]) => (
            <button
              type="button"
              key={cmd}
              title={tip}
              aria-label={tip}
              className="note-tool"
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => format(cmd)}
            >
              {text}
            </button>
          ))}
          <select
            title="Text size"
            aria-label="Text size"
            defaultValue="3"
            onChange={(e) => format('fontSize', e.target.value)}
          >
            {SIZES.map(([v, l]) => (
              <option key={v} value={v}>
                {l}
              </option>
            ))}
          </select>
          <button
            type="button"
            title="Clear formatting"
            aria-label="Clear formatting"
            className="note-tool"
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => format('removeFormat')}
          >
            ⌫
          </button>
        </div>
        <div
          ref={bodyRef}
          className="note-ed-body"
          contentEditable
          role="textbox"
          aria-multiline="true"
          aria-label="Note"
          suppressContentEditableWarning
          onInput={onBodyInput}
        />
        {mentionHits.length > 0 ? (
          <div className="note-mentions popup-surface" role="listbox">
            {mentionHits.map((b) => (
              <button
                type="button"
                key={b.id}
                role="option"
                aria-selected="false"
                className="vx-popup-row"
                onClick={() => chooseProject(b)}
              >
                {b.name}
              </button>
            ))}
          </div>
        ) : null}
        <p className="note-tip">
          Tip: type <b>@</b> in the note to mention a project — its items appear below for linking.
        </p>
      </div>
      <div className="note-ed-fields">
        <div className="note-field">
          <span className="note-label">Colour</span>
          <div className="note-swatches">
            {NOTE_COLOURS.map((c) => (
              <button
                type="button"
                key={c.key}
                title={c.name}
                aria-label={c.name}
                aria-pressed={note.color === c.key}
                className={note.color === c.key ? 'note-swatch on' : 'note-swatch'}
                style={{ background: c.color ?? 'var(--surface)' }}
                onClick={() => patch({ color: c.key })}
              />
            ))}
          </div>
        </div>
        <label className="note-field">
          <span className="note-label">⏰ Reminder</span>
          <span className="ui-row">
            <input
              type="datetime-local"
              aria-label="Reminder"
              value={toLocalInput(note.reminder_at)}
              onChange={(e) => patch({ reminder_at: fromLocalInput(e.target.value) })}
            />
            <button
              type="button"
              className="btn"
              onClick={() => patch({ reminder_at: null, repeat: null })}
            >
              Clear
            </button>
          </span>
        </label>
        {note.reminder_at != null ? (
          <label className="note-field">
            <span className="note-label">🔁 Repeat</span>
            <select
              aria-label="Repeat"
              value={note.repeat ?? ''}
              onChange={(e) => patch({ repeat: e.target.value || null })}
            >
              {REPEATS.map((r) => (
                <option key={r.value} value={r.value}>
                  {r.label}
                </option>
              ))}
            </select>
          </label>
        ) : null}
        <div className="note-field">
          <span className="note-label">🔗 Items</span>
          <select
            aria-label="Link items from a project"
            value=""
            onChange={(e) => {
              const b = boards.find((x) => x.id === e.target.value);
              if (b) {
                setPanel({ id: b.id, name: b.name });
                setFilter('');
              }
            }}
          >
            <option value="">Link items from a project…</option>
            {boards.map((b) => (
              <option key={b.id} value={b.id}>
                {b.name}
              </option>
            ))}
          </select>
          {panel ? (
            <div className="note-panel">
              <div className="ui-row">
                <strong>Items in {panel.name}</strong>
                <button type="button" className="btn" onClick={() => setPanel(null)}>
                  Close
                </button>
              </div>
              <input
                type="search"
                placeholder={`Filter items in ${panel.name}…`}
                value={filter}
                onChange={(e) => setFilter(e.target.value)}
              />
              {hits.length === 0 ? (
                <div className="note-muted">
                  {filter.trim()
                    ? 'No matching items.'
                    : 'Type above to find items in this project.'}
                </div>
              ) : (
                <div className="note-hits">
                  {hits.map((h) => {
                    const linked = note.links.some((l) => l.item_id === h.item_id);
                    return (
                      <button
                        type="button"
                        key={h.item_id}
                        className={linked ? 'note-hit on' : 'note-hit'}
                        onClick={() => toggleLink(h)}
                      >
                        {linked ? '✓ ' : '＋ '}
                        {h.name}
                      </button>
                    );
                  })}
                </div>
              )}
            </div>
          ) : null}
          <div className="note-links">
            {note.links.length === 0 ? (
              <span className="note-muted">No linked items yet.</span>
            ) : (
              note.links.map((l, i) => (
                <span key={`${l.item_id}-${i}`} className="note-link">
                  <button
                    type="button"
                    className="note-link-open"
                    title="Open this project"
                    onClick={() => void openLinkedProject(l)}
                  >
                    {l.label}
                  </button>
                  <button
                    type="button"
                    className="note-link-x"
                    aria-label={`Remove ${l.label}`}
                    onClick={() => patch({ links: note.links.filter((_, j) => j !== i) })}
                  >
                    ×
                  </button>
                </span>
              ))
            )}
          </div>
        </div>
      </div>
      <div className="note-ed-foot">
        <button type="button" className="btn btn-danger" onClick={() => void remove()}>
          Delete
        </button>
        <span className="grow" />
        <button type="button" className="btn" onClick={() => void discard()}>
          {open.isNew ? 'Discard' : 'Discard changes'}
        </button>
        <button type="button" className="btn" onClick={leave}>
          Keep as draft
        </button>
        <button type="button" className="btn btn-primary" onClick={() => void save()}>
          Save
        </button>
      </div>
    </section>
  );
}
