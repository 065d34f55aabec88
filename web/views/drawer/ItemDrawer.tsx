// The side panel over any board view for the store's open item: key fields, all fields,
// sub-items, dependencies and the item's updates: local ones with attached files, or the team
// server's comments while signed in.
import { firstGrapheme } from '../../board/initials';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import type { Column, FileRef, Id, Item } from '../../board/types';
import { columnTypes, RegistryBoardProvider, type RegistryBoard } from '../../registry/registry';
import { confirm, prompt } from '../../ui/Dialog';
import { api, errorText, missingCommand, pickFiles } from '../../ipc/ipc';
import { readProjMeta } from '../../ui/navigation/projectMeta';
import { is_signed_in } from '../../team-server/serverTransport';
import {
  authorInitials,
  drawerWidth,
  fullTime,
  lagText,
  linksOf,
  parseLag,
  quickFields,
  relativeTime,
} from './logic';
import { TeamComments } from './TeamComments';
import { READ_ONLY_TITLE, useBoardReadOnly } from '../common/readOnly';
import './drawer.css';
import { Icon } from '../../ui/Icon';

interface Update {
  id: Id;
  author: string;
  body: string;
  created_at: number;
  files?: FileRef[];
}

type Tab = 'updates' | 'fields' | 'deps';

const st = () => useBoard.getState();
const say = (t: string) => st().say(t);

function applyWidth(w: number | null): void {
  const root = document.documentElement.style;
  try {
    if (w === null) localStorage.removeItem('velora.drw');
    else localStorage.setItem('velora.drw', String(w));
  } catch {
    // storage unavailable: the width lasts for this page
  }
  if (w === null) root.removeProperty('--drw');
  else root.setProperty('--drw', `${w}px`);
}

function ResizeEdge() {
  const onDown = (e: React.PointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    const move = (ev: PointerEvent) => applyWidth(drawerWidth(ev.clientX, window.innerWidth));
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  return (
    <div
      className="drw-edge"
      title="Drag to resize · double-click to reset"
      onPointerDown={onDown}
      onDoubleClick={() => applyWidth(null)}
    />
  );
}

function FieldCell({ col, itemId }: { col: Column; itemId: Id }) {
  const people = useBoard((s) => s.bundle?.people);
  const value = useBoard((s) => s.cell(itemId, col.id));
  const readOnly = useBoardReadOnly();
  const type = columnTypes[col.type];
  if (!type) return null;
  const Cell = type.Cell;
  const cell = (
    <Cell
      value={value}
      col={col}
      itemId={itemId}
      people={people ?? []}
      onChange={(v) => void st().setCell(itemId, col.id, v)}
    />
  );
  // Shown as it is, with none of its pickers.
  return readOnly ? (
    <div className="drw-cell-ro" inert title={READ_ONLY_TITLE}>
      {cell}
    </div>
  ) : (
    cell
  );
}

function ItemTitle({ item }: { item: Item }) {
  const readOnly = useBoardReadOnly();
  const [editing, setEditing] = useState(false);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (editing) {
      ref.current?.focus();
      ref.current?.select();
    }
  }, [editing]);
  const finish = (save: boolean) => {
    const text = (ref.current?.value ?? '').trim();
    setEditing(false);
    if (save && text && text !== item.name) void st().renameItem(item.id, text);
  };
  if (editing) {
    return (
      <input
        ref={ref}
        className="drw-title-input"
        aria-label="Item name"
        defaultValue={item.name}
        onBlur={() => finish(true)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') finish(true);
          else if (e.key === 'Escape') {
            e.stopPropagation();
            setEditing(false);
          }
        }}
      />
    );
  }
  if (readOnly) return <h2 className="drw-title drw-title-ro">{item.name}</h2>;
  return (
    <h2 className="drw-title" title="Click to rename" onClick={() => setEditing(true)}>
      {item.name}
    </h2>
  );
}

function LocalUpdates(props: { item: Item; list: Update[]; reload: () => Promise<void> }) {
  const { item, list, reload } = props;
  const boardId = useBoard((s) => s.boardId);
  const [text, setText] = useState('');
  const [pending, setPending] = useState<FileRef[]>([]);
  const [attaching, setAttaching] = useState(false);

  const post = async () => {
    const body = text.trim();
    if (!body && pending.length === 0) return;
    try {
      await api.addUpdate(item.id, body, null, pending.length ? pending : undefined);
    } catch (e) {
      return say(errorText(e));
    }
    setText('');
    setPending([]);
    await reload();
    await st().loadUpdateCounts();
    say('Update posted');
  };

  const attach = async () => {
    setAttaching(true);
    try {
      const missing = await missingCommand('attach_files');
      if (missing) {
        say(missing);
        return;
      }
      const paths = await pickFiles();
      if (paths.length > 0 && boardId) {
        const refs = (await api.attachFiles(boardId, paths)) as FileRef[];
        setPending((p) => [...p, ...(Array.isArray(refs) ? refs : [])]);
      }
    } catch (e) {
      console.warn('attach failed', e);
      say(errorText(e) || 'Could not attach that file');
    } finally {
      setAttaching(false);
    }
  };

  const unpend = (f: FileRef) => {
    api.removeAttachment(f.rel).catch((e) => console.warn('remove attachment failed', e));
    setPending((p) => p.filter((x) => x.rel !== f.rel));
  };

  return (
    <div className="drw-updates">
      <div className="drw-composer">
        <textarea
          value={text}
          placeholder="Write an update… use @ to mention someone"
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
              e.preventDefault();
              void post();
            }
          }}
        />
        {pending.length > 0 ? (
          <div className="drw-chips">
            {pending.map((f) => (
              <span className="drw-chip" key={f.rel}>
                <Icon name="clip" /> {f.name}
                <button type="button" title="Remove" aria-label="Remove" onClick={() => unpend(f)}>
                  <Icon name="close" size={12} />
                </button>
              </span>
            ))}
          </div>
        ) : null}
        <div className="ui-row drw-composer-row">
          <button
            type="button"
            className="btn"
            title="Attach files to this update"
            disabled={attaching}
            onClick={() => void attach()}
          >
            {attaching ? (
              'Attaching…'
            ) : (
              <>
                <Icon name="clip" /> Attach file
              </>
            )}
          </button>
          <span className="drw-hint">Ctrl + Enter to post</span>
          <button
            type="button"
            className="btn btn-primary"
            disabled={!text.trim() && pending.length === 0}
            onClick={() => void post()}
          >
            Post update
          </button>
        </div>
      </div>
      {list.length === 0 ? (
        <p className="drw-empty">No updates yet — start the conversation.</p>
      ) : (
        list.map((u) => (
          <article className="drw-update" key={u.id}>
            <span className="drw-avatar">{authorInitials(u.author)}</span>
            <div className="drw-update-main">
              <div className="drw-update-head">
                <b>{u.author}</b> ·{' '}
                <span title={fullTime(u.created_at)}>{relativeTime(u.created_at)}</span>
              </div>
              <div className="drw-update-body">{u.body}</div>
              {(u.files ?? []).map((f) => (
                <button
                  type="button"
                  key={f.rel}
                  className="drw-file"
                  title={`Open ${f.name}`}
                  onClick={() =>
                    api.openAttachment(f.rel, boardId ?? undefined).catch((e) => say(errorText(e)))
                  }
                >
                  <Icon name="clip" /> {f.name}
                </button>
              ))}
            </div>
          </article>
        ))
      )}
    </div>
  );
}

function Dependencies({ item }: { item: Item }) {
  const bundle = useBoard((s) => s.bundle);
  const readOnly = useBoardReadOnly();
  const [pred, setPred] = useState('');
  const [kind, setKind] = useState('FS');
  const [lag, setLag] = useState('');
  const [busy, setBusy] = useState(false);
  if (!bundle) return null;
  const others = bundle.items.filter((i) => !i.deleted_at && i.id !== item.id);
  const nameOf = (id: Id) => bundle.items.find((i) => i.id === id)?.name ?? '—';
  const links = linksOf(item.id, bundle.deps);
  const run = async (f: () => Promise<void>) => {
    setBusy(true);
    try {
      await f();
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="drw-deps">
      {readOnly ? null : (
        <>
          <h3>Add predecessor</h3>
          <div className="drw-dep-form">
            <select aria-label="Predecessor" value={pred} onChange={(e) => setPred(e.target.value)}>
              <option value="">Select an item…</option>
              {others.map((i) => (
                <option key={i.id} value={i.id}>
                  {i.name}
                </option>
              ))}
            </select>
            <select
              aria-label="Dependency type"
              value={kind}
              onChange={(e) => setKind(e.target.value)}
            >
              <option value="FS">Finish → Start</option>
              <option value="SS">Start → Start</option>
              <option value="FF">Finish → Finish</option>
              <option value="SF">Start → Finish</option>
            </select>
            <input
              className="drw-lag"
              aria-label="Lag"
              title="Lag in days (negative = overlap)"
              value={lag}
              placeholder="0"
              onChange={(e) => setLag(e.target.value)}
            />
            <button
              type="button"
              className="btn btn-primary"
              disabled={!pred || busy}
              onClick={() =>
                void run(async () => {
                  await st().setDep(pred, item.id, kind, parseLag(lag));
                  setPred('');
                  setLag('');
                })
              }
            >
              + Link
            </button>
          </div>
        </>
      )}
      <h3>Links ({links.length})</h3>
      {links.length === 0 ? (
        <p className="drw-empty">
          <Icon name="link" /> No dependencies yet.
        </p>
      ) : (
        <ul className="drw-links">
          {links.map((l) => (
            <li key={`${l.pred}-${l.succ}`}>
              <span>
                <Icon name={l.dir === 'after' ? 'arrowLeft' : 'arrowRight'} />{' '}
                {l.dir === 'after' ? 'after' : 'before'}
              </span>
              <b>{nameOf(l.otherId)}</b>
              <span className="drw-dep-type">{l.type}</span>
              {lagText(l.lag) ? <span>{lagText(l.lag)}</span> : null}
              {readOnly ? null : (
                <button
                  type="button"
                  aria-label="Remove link"
                  disabled={busy}
                  onClick={() => void run(() => st().removeDep(l.pred, l.succ))}
                >
                  <Icon name="close" size={12} />
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {readOnly ? null : (
        <button
          type="button"
          className="btn"
          disabled={busy}
          onClick={() => void run(() => st().propagateDates())}
        >
          <Icon name="calendar" /> Recalculate dates from dependencies
        </button>
      )}
    </div>
  );
}

function AllFields({ item }: { item: Item }) {
  const bundle = useBoard((s) => s.bundle);
  const readOnly = useBoardReadOnly();
  if (!bundle) return null;
  const cols = bundle.columns
    .filter((c) => c.hidden === 0 && columnTypes[c.type])
    .sort((a, b) => a.pos - b.pos);
  const subs = bundle.items
    .filter((i) => i.parent_id === item.id && !i.deleted_at)
    .sort((a, b) => a.pos - b.pos);
  const addSub = async () => {
    const name = await prompt('New subitem', '', {
      label: 'Subitem name',
      confirmText: 'Add subitem',
    });
    if (name && item.group_id) await st().addItem(item.group_id, name, item.id);
  };
  return (
    <div className="drw-fields">
      {cols.map((c) => (
        <div className="drw-field" key={c.id} data-column-id={c.id}>
          <span className="drw-field-label">
            <span className="drw-type">{columnTypes[c.type]?.icon}</span> {c.title}
          </span>
          <div className="drw-field-cell">
            <FieldCell col={c} itemId={item.id} />
          </div>
        </div>
      ))}
      <h3>Subitems ({subs.length})</h3>
      <ul className="drw-subs">
        {subs.map((s) => (
          <li key={s.id}>
            <Icon name="subitem" /> {s.name}
          </li>
        ))}
      </ul>
      {readOnly ? null : (
        <button type="button" className="btn" onClick={() => void addSub()}>
          + Add subitem
        </button>
      )}
    </div>
  );
}

export function ItemDrawer() {
  const openItem = useBoard((s) => s.openItem);
  const bundle = useBoard((s) => s.bundle);
  const item = useMemo(
    () => bundle?.items.find((i) => i.id === openItem && !i.deleted_at) ?? null,
    [bundle, openItem],
  );
  const [tab, setTab] = useState<Tab>('updates');
  const [updates, setUpdates] = useState<{ itemId: Id | null; list: Update[] }>({
    itemId: null,
    list: [],
  });
  const itemId = item?.id ?? null;
  const signedIn = is_signed_in();

  const loadUpdates = useCallback(async () => {
    if (!itemId || signedIn) return;
    let list: Update[] = [];
    try {
      const got = await api.listUpdates(itemId);
      if (Array.isArray(got)) list = got as Update[];
    } catch {
      // a failed load shows an empty list
    }
    setUpdates((u) => (st().openItem === itemId ? { itemId, list } : u));
  }, [itemId, signedIn]);

  useEffect(() => {
    const t = setTimeout(() => void loadUpdates(), 0);
    return () => clearTimeout(t);
  }, [loadUpdates]);

  // The page's marker while the drawer is open.
  useEffect(() => {
    if (!item) return;
    document.documentElement.dataset.drawer = 'open';
    return () => {
      delete document.documentElement.dataset.drawer;
    };
  }, [item]);

  useEffect(() => {
    if (!item) return;
    const onKey = (e: KeyboardEvent) => {
      const t = e.target as HTMLElement | null;
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      if (t && /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName)) return;
      st().setOpenItem(null);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [item]);

  const registry: RegistryBoard = useMemo(
    () => ({
      bundle,
      boards: st().boards,
      setCell: (i: Id, c: Id, v: unknown) => st().setCell(i, c, v),
      setDep: (p: Id, s: Id, k?: string, l?: number) => st().setDep(p, s, k, l),
      removeDep: (p: Id, s: Id) => st().removeDep(p, s),
      say,
      prompt: (title, initial, opts) => prompt(title, initial, opts),
      confirm: (title, opts) => confirm(title, opts),
    }),
    [bundle],
  );

  if (!bundle || !item) return null;
  const list = updates.itemId === item.id ? updates.list : [];
  const group = bundle.groups.find((g) => g.id === item.group_id);
  const board = bundle.board;
  const colour = readProjMeta()[board.id]?.color || board.color || 'var(--brand)';
  const nLinks = linksOf(item.id, bundle.deps).length;

  return (
    <RegistryBoardProvider value={registry}>
      <aside className="drawer" aria-label="Item details" data-item-id={item.id}>
        <ResizeEdge />
        <div className="drw-head">
          <button
            type="button"
            className="drw-close"
            title="Close"
            aria-label="Close"
            onClick={() => st().setOpenItem(null)}
          >
            ×
          </button>
          <div className="drw-crumb">
            <span className="drw-board-dot" style={{ background: colour }}>
              {(firstGrapheme(board.name.trim()) || 'P').toUpperCase()}
            </span>
            <span>{board.name}</span>
            <span>›</span>
            <span>{group?.title ?? '—'}</span>
            {item.parent_id ? <span> · subitem</span> : null}
          </div>
          <ItemTitle key={item.id} item={item} />
          <div className="drw-quick">
            {quickFields(bundle.columns).map((c) => (
              <div className="drw-quick-field" key={c.id} data-column-id={c.id}>
                <span className="drw-field-label">{c.title}</span>
                <FieldCell col={c} itemId={item.id} />
              </div>
            ))}
          </div>
          <div className="drw-tabs" role="tablist">
            <button
              type="button"
              role="tab"
              aria-selected={tab === 'updates'}
              className={tab === 'updates' ? 'active' : ''}
              onClick={() => setTab('updates')}
            >
              Updates{signedIn ? '' : ` (${list.length})`}
            </button>
            <button
              type="button"
              role="tab"
              aria-selected={tab === 'fields'}
              className={tab === 'fields' ? 'active' : ''}
              onClick={() => setTab('fields')}
            >
              All fields
            </button>
            <button
              type="button"
              role="tab"
              aria-selected={tab === 'deps'}
              className={tab === 'deps' ? 'active' : ''}
              onClick={() => setTab('deps')}
            >
              Dependencies{nLinks ? ` (${nLinks})` : ''}
            </button>
          </div>
        </div>
        <div className="drw-body">
          {tab === 'updates' ? (
            signedIn ? (
              <TeamComments key={item.id} item={item} />
            ) : (
              <LocalUpdates key={item.id} item={item} list={list} reload={loadUpdates} />
            )
          ) : null}
          {tab === 'fields' ? <AllFields item={item} /> : null}
          {tab === 'deps' ? <Dependencies key={item.id} item={item} /> : null}
        </div>
      </aside>
    </RegistryBoardProvider>
  );
}
