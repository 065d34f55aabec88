// The story editor: narrative, acceptance criteria, linked task, size, epic, INVEST, blocker.
// Every change is written as it is made.
import { useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import type { BoardBundle, Item } from '../../board/types';
import { api } from '../../ipc/ipc';
import { makeScrumId, type Criterion } from '../../scrum/document';
import type { StoryPatch } from '../../scrum/operations';
import { CARD_MEANING, INVEST_LABELS, readiness, storyKey } from '../../scrum/stories';
import type { ScrumCtx } from './context';
import { askForm, scrumDialogOpen } from './Dialogs';
import { ScaleButtons } from './StoryBits';
import { change, clock } from './useScrum';

type Resolved =
  { state: 'loading' } | { state: 'ok'; name: string } | { state: 'gone' | 'unreadable' };

function useLinkedName(
  boardId: string | null,
  itemId: string | null,
  openBoard: string,
): Resolved | null {
  const bundle = useBoard((s) => s.bundle);
  const [other, setOther] = useState<{ key: string; value: Resolved } | null>(null);
  const key = `${boardId}/${itemId}`;
  const local = boardId === openBoard;
  useEffect(() => {
    if (!boardId || !itemId || local) return;
    let live = true;
    api.getBoard(boardId).then(
      (b) => {
        const item = (b as BoardBundle).items.find((i) => i.id === itemId && i.deleted_at === null);
        if (live)
          setOther({ key, value: item ? { state: 'ok', name: item.name } : { state: 'gone' } });
      },
      () => live && setOther({ key, value: { state: 'unreadable' } }),
    );
    return () => {
      live = false;
    };
  }, [boardId, itemId, local, key]);
  if (!boardId || !itemId) return null;
  if (local) {
    const item = bundle?.items.find((i) => i.id === itemId && i.deleted_at === null);
    return item ? { state: 'ok', name: item.name } : { state: 'gone' };
  }
  return other?.key === key ? other.value : { state: 'loading' };
}

function TaskPicker({
  ctx,
  onPick,
}: {
  ctx: ScrumCtx;
  onPick: (boardId: string, itemId: string) => void;
}) {
  const boards = useBoard((s) => s.boards);
  const bundle = useBoard((s) => s.bundle);
  const [boardId, setBoardId] = useState(ctx.boardId);
  const [query, setQuery] = useState('');
  const [loaded, setLoaded] = useState<{ id: string; items: Item[] | null } | null>(null);
  useEffect(() => {
    if (boardId === ctx.boardId) return;
    let live = true;
    api.getBoard(boardId).then(
      (b) => live && setLoaded({ id: boardId, items: (b as BoardBundle).items }),
      () => live && setLoaded({ id: boardId, items: null }),
    );
    return () => {
      live = false;
    };
  }, [boardId, ctx.boardId]);
  const items =
    boardId === ctx.boardId
      ? (bundle?.items ?? [])
      : loaded?.id === boardId
        ? loaded.items
        : undefined;
  const q = query.trim().toLowerCase();
  const shown = (items ?? [])
    .filter((i) => i.deleted_at === null && i.name.toLowerCase().includes(q))
    .slice(0, 200);
  return (
    <div className="scrum-picker">
      <select value={boardId} aria-label="Project" onChange={(e) => setBoardId(e.target.value)}>
        {boards.length === 0 ? <option value={ctx.boardId}>This project</option> : null}
        {boards.map((b) => (
          <option key={b.id} value={b.id}>
            {b.name}
            {b.id === ctx.boardId ? ' (this project)' : ''}
          </option>
        ))}
      </select>
      <input placeholder="Search tasks…" value={query} onChange={(e) => setQuery(e.target.value)} />
      {items === undefined ? (
        <p className="scrum-muted">Loading…</p>
      ) : items === null ? (
        <p className="scrum-muted">Could not read that project.</p>
      ) : shown.length === 0 ? (
        <p className="scrum-muted">No matching tasks.</p>
      ) : (
        <ul className="scrum-picker-list">
          {shown.map((i) => (
            <li key={i.id}>
              <button type="button" className="scrum-link" onClick={() => onPick(boardId, i.id)}>
                {i.name}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function StoryEditor({
  ctx,
  itemId,
  onClose,
}: {
  ctx: ScrumCtx;
  itemId: string;
  onClose: () => void;
}) {
  const { doc, boardId } = ctx;
  const item = ctx.items.get(itemId);
  const s = ctx.story(itemId);
  const [picking, setPicking] = useState(false);
  const linked = useLinkedName(s.linkBoardId, s.linkItemId, boardId);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !scrumDialogOpen()) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  if (!item) return null;
  const patch = (p: StoryPatch) =>
    change(boardId, { type: 'patchStory', itemId, patch: p, at: clock() });
  const setCriterion = (id: string, p: Partial<Criterion>) =>
    patch({ criteria: s.criteria.map((c) => (c.id === id ? { ...c, ...p } : c)) });
  const lacks = readiness(doc, s);
  const ticked = INVEST_LABELS.filter(([k]) => s.invest[k]).length;

  const rename = async () => {
    const v = await askForm(
      'Rename story',
      [{ key: 'name', label: 'Story title', type: 'text', required: true, value: item.name }],
      'Rename',
    );
    if (v) await useBoard.getState().renameItem(itemId, v.name.trim());
  };

  let linkText: string;
  if (!linked) linkText = '';
  else if (linked.state === 'loading') linkText = 'Resolving…';
  else if (linked.state === 'ok') linkText = linked.name;
  else if (linked.state === 'gone') linkText = 'link broken — task deleted';
  else linkText = 'link broken — project unavailable';

  return (
    <aside className="scrum-editor" role="dialog" aria-label="Story editor">
      <div className="scrum-editor-head">
        <span className="scrum-key">{storyKey(ctx.prefix, s)}</span>
        <h3>{item.name}</h3>
        <button type="button" className="btn" onClick={() => void rename()}>
          Rename
        </button>
        <span className={lacks.length ? 'scrum-ready no' : 'scrum-ready'}>
          {lacks.length ? 'Not ready' : 'Ready for sprint'}
        </span>
      </div>
      {lacks.length ? (
        <p className="scrum-lacks">
          Still needed before this can be committed: {lacks.join('  ·  ')}
        </p>
      ) : null}
      <p className="scrum-sub">Changes save as you type.</p>

      <h4>User story</h4>
      <div className="scrum-narrative">
        {(
          [
            ['asA', 'As a', 'returning customer'],
            ['iWant', 'I want to', 'pay with a saved card'],
            ['soThat', 'So that', 'checkout takes seconds, not minutes'],
          ] as const
        ).map(([k, label, ph]) => (
          <label key={k}>
            <span className="dlg-label">{label}</span>
            <input value={s[k]} placeholder={ph} onChange={(e) => patch({ [k]: e.target.value })} />
          </label>
        ))}
      </div>
      <p className="scrum-preview">
        As a {s.asA || '…'} I want to {s.iWant || '…'} so that {s.soThat || '…'}
      </p>

      <h4>
        Acceptance criteria <span className="scrum-count">{s.criteria.length}</span>
      </h4>
      {s.criteria.length === 0 ? (
        <p className="scrum-muted">
          No criteria yet. Without them there is nothing to test the story against.
        </p>
      ) : (
        <ol className="scrum-criteria">
          {s.criteria.map((c) => (
            <li key={c.id}>
              <div className="scrum-crit-head">
                <label>
                  <input
                    type="checkbox"
                    checked={c.met}
                    onChange={(e) => setCriterion(c.id, { met: e.target.checked })}
                  />{' '}
                  Met
                </label>
                <button
                  type="button"
                  className="scrum-x"
                  aria-label="Remove criterion"
                  onClick={() => patch({ criteria: s.criteria.filter((x) => x.id !== c.id) })}
                >
                  ✕
                </button>
              </div>
              {(
                [
                  ['given', 'Given', 'I am signed in with a saved card'],
                  ['when', 'When', 'I choose Pay now'],
                  ['then', 'Then', 'the order is confirmed on screen'],
                ] as const
              ).map(([k, label, ph]) => (
                <label key={k} className="scrum-gwt">
                  <span className="dlg-label">{label}</span>
                  <input
                    value={c[k]}
                    placeholder={ph}
                    onChange={(e) => setCriterion(c.id, { [k]: e.target.value })}
                  />
                </label>
              ))}
            </li>
          ))}
        </ol>
      )}
      <button
        type="button"
        className="btn"
        onClick={() =>
          patch({
            criteria: [
              ...s.criteria,
              { id: makeScrumId('ac'), given: '', when: '', then: '', met: false },
            ],
          })
        }
      >
        + Add criterion
      </button>
      {s.acceptance ? (
        <>
          <h5>Earlier acceptance notes</h5>
          <p className="scrum-old-notes">{s.acceptance}</p>
        </>
      ) : null}

      <h4>
        Linked delivery task <span className="scrum-sub">optional</span>
      </h4>
      <p className="scrum-hint">
        Point this story at an ordinary task, on this board or another one. The link is for
        navigation only — no estimate, burndown or velocity figure reads it, so deleting the task
        can never alter sprint history.
      </p>
      {linked ? (
        <p className="scrum-link-row">
          <span
            className={
              linked.state === 'gone' || linked.state === 'unreadable' ? 'scrum-broken' : ''
            }
          >
            {linkText}
          </span>
          <button
            type="button"
            className="btn"
            onClick={() => patch({ linkBoardId: null, linkItemId: null })}
          >
            Unlink
          </button>
        </p>
      ) : (
        <p className="scrum-muted">
          Not linked. Link a story to a delivery task when the two describe the same piece of work —
          the link is informational and never affects sizing or burndown.
        </p>
      )}
      <button type="button" className="btn" onClick={() => setPicking(!picking)}>
        {picking ? 'Close' : linked ? 'Change link' : 'Link a task'}
      </button>
      {picking ? (
        <TaskPicker
          ctx={ctx}
          onPick={(b, i) => {
            patch({ linkBoardId: b, linkItemId: i });
            setPicking(false);
          }}
        />
      ) : null}

      <h4>Size</h4>
      <ScaleButtons boardId={boardId} itemId={itemId} points={s.points} />
      <p className="scrum-sub">
        {s.points !== null ? (CARD_MEANING[String(s.points)] ?? '') : 'No estimate yet.'}
      </p>
      <p className="scrum-hint">
        Relative size, not hours — how big and how uncertain this is next to the other stories on
        this board.
      </p>

      <h4>Epic</h4>
      <select
        aria-label="Epic"
        value={s.epicId ?? ''}
        onChange={(e) => patch({ epicId: e.target.value || null })}
      >
        <option value="">No epic</option>
        {doc.epics.map((e) => (
          <option key={e.id} value={e.id}>
            {e.name}
          </option>
        ))}
      </select>

      <h4>
        INVEST <span className="scrum-count">{ticked}/6</span>
      </h4>
      <div className="scrum-invest">
        {INVEST_LABELS.map(([k, label]) => (
          <label key={k}>
            <input
              type="checkbox"
              checked={s.invest[k]}
              onChange={(e) => patch({ invest: { ...s.invest, [k]: e.target.checked } })}
            />{' '}
            {label}
          </label>
        ))}
      </div>
      <p className="scrum-hint">
        A checklist, not a gate. Anything left unticked is worth a sentence of discussion before the
        story is committed.
      </p>

      <h4>Blocker</h4>
      <label>
        <input
          type="checkbox"
          checked={s.blocked}
          onChange={(e) => patch({ blocked: e.target.checked })}
        />{' '}
        This story is blocked
      </label>
      {s.blocked ? (
        <label className="scrum-gwt">
          <span className="dlg-label">What is blocking it?</span>
          <input value={s.blockedWhy} onChange={(e) => patch({ blockedWhy: e.target.value })} />
        </label>
      ) : null}
      <div className="dlg-actions">
        <button type="button" className="btn btn-primary" onClick={onClose}>
          Close
        </button>
      </div>
    </aside>
  );
}
