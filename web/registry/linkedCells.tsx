// Cell components of the column types whose values come from elsewhere: formulas over the row,
// dependency links to other items and mirrors of other boards' cells.

import { type RefObject, useEffect, useRef, useState } from 'react';
import type { BoardBundle, CellValue, Column, Id } from '../board/types';
import {
  cellText,
  formulaVariables,
  mirrorDisplay,
  obj,
  settingsOf,
  storedCell,
} from './cellLogic';
import { useRegistryBoard } from './context';
import { evaluateFormulaText, formatFormulaValue } from './formula/engine';
import { loadBoardCached } from './host';
import { CellPopup, FAINT } from './parts';
import type { CellProps } from './valueCells';
import { Icon } from '../ui/Icon';

const str = (v: unknown) => (typeof v === 'string' ? v : '');

// ---- formula

/** The error of the backend's result (the store value), if it is one. */
function storeError(storeValue: CellValue): string | undefined {
  const err = obj(storeValue)?.error;
  return err === undefined ? undefined : String(err);
}

/** What a formula cell shows: an error when either engine reports one (its own first), else
 *  its own result, else the backend's. Sorting and filters read the backend's result, so a
 *  formula that only this engine accepts shows the backend's error rather than a value that
 *  would sort apart from what is shown. */
export function formulaDisplay(
  own: { value: unknown; error?: string } | null,
  storeValue: CellValue,
  format: unknown,
): { error: string } | { text: string } {
  if (own?.error) return { error: own.error };
  const err = storeError(storeValue);
  if (err !== undefined) return { error: err };
  return { text: formatFormulaValue(own ? own.value : storeValue, format) };
}

/** The value a formula cell of that item shows (for totals): an error as the cell shows it,
 *  else its own result, else the backend's. */
export function formulaValue(
  bundle: BoardBundle | null,
  col: Column,
  itemId: Id,
  stored: ((itemId: Id, colId: Id) => CellValue) | undefined,
  storeValue: CellValue,
): unknown {
  const src = str(settingsOf(col).src);
  if (src.trim() === '' || !bundle) return storeValue;
  const own = evaluateFormulaText(src, formulaVariables(bundle, itemId, col.id, stored));
  if (own.error) return { error: own.error };
  const err = storeError(storeValue);
  if (err !== undefined) return { error: err };
  return own.value ?? storeValue;
}

export function FormulaCell({ value, col, itemId }: CellProps) {
  const board = useRegistryBoard();
  const settings = settingsOf(col);
  const src = str(settings.src);
  const bundle = board.bundle;
  const stored = board.stored;
  const own =
    src.trim() === '' || !itemId || !bundle
      ? null
      : evaluateFormulaText(src, formulaVariables(bundle, itemId, col.id, stored));
  const shown = formulaDisplay(own, value, settings.format);
  if ('error' in shown) {
    return (
      <span className="vx-formula-error" title={shown.error}>
        #ERROR
      </span>
    );
  }
  return (
    <span className="vx-formula" title={src}>
      {shown.text}
    </span>
  );
}

// ---- dependency

export function DependencyCell({ itemId }: CellProps) {
  const board = useRegistryBoard();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const anchor = useRef<HTMLDivElement>(null);
  const bundle = board.bundle;
  if (!itemId) return <span className="vx-faint">—</span>;
  const deps = (bundle?.deps ?? []).filter((d) => d.succ_id === itemId);
  const n = deps.length;
  const q = query.trim().toLowerCase();
  // Every row draws this cell; the task list is only walked while the picker is open.
  const others = open
    ? (bundle?.items ?? []).filter(
        (i) => i.id !== itemId && i.deleted_at == null && i.name.toLowerCase().includes(q),
      )
    : [];
  const linked = others.filter((i) => deps.some((d) => d.pred_id === i.id));
  const rest = others.filter((i) => !deps.some((d) => d.pred_id === i.id));
  const row = (i: { id: Id; name: string }) => {
    const dep = deps.find((d) => d.pred_id === i.id);
    return (
      <div
        key={i.id}
        className="vx-popup-row"
        style={{ display: 'flex', alignItems: 'center', gap: 4, padding: 2 }}
      >
        {/* The name toggles the link as the box does. */}
        <label
          style={{ display: 'flex', alignItems: 'center', gap: 4, flex: 1, cursor: 'pointer' }}
        >
          <input
            type="checkbox"
            checked={!!dep}
            onChange={() =>
              dep ? board.removeDep?.(i.id, itemId) : board.setDep?.(i.id, itemId, 'FS', 0)
            }
          />
          <span style={{ flex: 1 }}>{i.name}</span>
        </label>
        {dep && (
          <span style={{ display: 'inline-flex', gap: 2, alignItems: 'center' }}>
            <button
              type="button"
              onClick={() =>
                board.setDep?.(i.id, itemId, dep.type || 'FS', Math.max(0, dep.lag - 1))
              }
            >
              −
            </button>
            <span>{dep.lag}d</span>
            <button
              type="button"
              onClick={() =>
                board.setDep?.(i.id, itemId, dep.type || 'FS', Math.max(0, dep.lag + 1))
              }
            >
              +
            </button>
          </span>
        )}
      </div>
    );
  };
  return (
    <div ref={anchor} className="vx-dependency" onClick={() => setOpen(true)}>
      {n > 0 ? (
        <span className="vx-dependency-count">
          <Icon name="depends" /> {n} {n === 1 ? 'task' : 'tasks'}
        </span>
      ) : (
        <span className="vx-faint">
          <Icon name="plus" size={12} /> link
        </span>
      )}
      {open && (
        <CellPopup anchor={anchor} width={318} onClose={() => setOpen(false)}>
          <div style={{ fontWeight: 700, padding: 4 }}>Blocked by…</div>
          <input
            placeholder="Search tasks…"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            style={{ width: '100%' }}
          />
          {linked.length > 0 && (
            <div style={{ ...FAINT, padding: 4 }}>Linked ({linked.length})</div>
          )}
          {linked.map(row)}
          {linked.length > 0 && rest.length > 0 && (
            <div style={{ ...FAINT, padding: 4 }}>Other tasks</div>
          )}
          {rest.map(row)}
          {others.length === 0 && <div style={{ ...FAINT, padding: 4 }}>No matching tasks</div>}
          <div style={{ ...FAINT, fontSize: 11, padding: 4 }}>
            Lag = days this task waits after the blocking task finishes. Timeline dates reschedule
            automatically.
          </div>
        </CellPopup>
      )}
    </div>
  );
}

// ---- mirror

function MirrorPicker(props: {
  value: CellValue;
  onPick: (v: CellValue) => void;
  onClose: () => void;
  anchor: RefObject<HTMLElement | null>;
}) {
  const board = useRegistryBoard();
  const current = obj(props.value);
  const openId = board.bundle?.board.id;
  const boards = (board.boards ?? []).filter((b) => !b.archived);
  const [boardId, setBoardId] = useState<string>(str(current?.boardId));
  const [source, setSource] = useState<{ id: string; bundle: BoardBundle | null } | null>(null);
  const [query, setQuery] = useState('');
  const [itemId, setItemId] = useState<string | null>(null);
  const loaded = source && source.id === boardId ? source.bundle : undefined;

  useEffect(() => {
    if (!boardId) return;
    let live = true;
    const pick =
      boardId === openId && board.bundle ? Promise.resolve(board.bundle) : loadBoardCached(boardId);
    pick.then(
      (b) => live && setSource({ id: boardId, bundle: b }),
      () => live && setSource({ id: boardId, bundle: null }),
    );
    return () => {
      live = false;
    };
  }, [boardId, openId, board.bundle]);

  const items = (loaded?.items ?? []).filter(
    (i) => i.deleted_at == null && i.name.toLowerCase().includes(query.trim().toLowerCase()),
  );
  const item = loaded?.items.find((i) => i.id === itemId);
  return (
    <CellPopup anchor={props.anchor} width={300} onClose={props.onClose}>
      <label style={{ display: 'block', padding: 4 }}>
        Project{' '}
        <select value={boardId} onChange={(e) => (setBoardId(e.target.value), setItemId(null))}>
          <option value="">— choose —</option>
          {boards.map((b) => (
            <option key={b.id} value={b.id}>
              {b.name}
              {b.id === openId ? '  (this one)' : ''}
            </option>
          ))}
        </select>
      </label>
      {boardId !== '' && loaded === undefined && <div style={{ padding: 4 }}>Loading…</div>}
      {loaded && !item && (
        <>
          <input
            placeholder="Search items…"
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            style={{ width: '100%' }}
          />
          {items.length === 0 && <div style={{ ...FAINT, padding: 4 }}>No items</div>}
          {items.map((i) => (
            <div
              key={i.id}
              className="vx-popup-row"
              style={{ padding: 3, cursor: 'pointer' }}
              onClick={() => setItemId(i.id)}
            >
              {i.name}
            </div>
          ))}
        </>
      )}
      {loaded && item && (
        <>
          <button type="button" onClick={() => setItemId(null)}>
            ‹ {item.name}
          </button>
          <div style={{ ...FAINT, padding: 4 }}>Which column?</div>
          {loaded.columns
            .filter((c) => c.type !== 'mirror')
            .map((c) => {
              const text = cellText(loaded, item.id, c.id);
              const chosen = current?.itemId === item.id && current?.colId === c.id;
              return (
                <div
                  key={c.id}
                  className="vx-popup-row"
                  style={{
                    display: 'flex',
                    gap: 6,
                    padding: 3,
                    cursor: 'pointer',
                    fontWeight: chosen ? 700 : undefined,
                  }}
                  onClick={() =>
                    props.onPick({
                      boardId: loaded.board.id,
                      boardName: loaded.board.name,
                      itemId: item.id,
                      itemName: item.name,
                      colId: c.id,
                      colTitle: c.title,
                      display: text,
                    })
                  }
                >
                  <span>{COLUMN_ICONS[c.type] ?? '•'}</span>
                  <span style={{ flex: 1 }}>{c.title}</span>
                  <span style={FAINT}>{text}</span>
                </div>
              );
            })}
        </>
      )}
      {current?.itemId != null && (
        <div
          className="vx-popup-row"
          style={{ padding: 4, cursor: 'pointer' }}
          onClick={() => props.onPick(null)}
        >
          Clear mirror
        </div>
      )}
    </CellPopup>
  );
}

/** Icons by type, filled in by the registry so the picker can show them without a cycle. */
export const COLUMN_ICONS: Record<string, string> = {};

export function MirrorCell({ value, onChange }: CellProps) {
  const board = useRegistryBoard();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const o = obj(value);
  const text = mirrorDisplay(value, board.bundle);
  const hasSource = !!o?.itemId && !!o?.colId;
  const path = [str(o?.boardName), str(o?.itemName), str(o?.colTitle)]
    .filter((p) => p !== '')
    .join(' ‣ ');
  const autoTitle =
    o?.auto === true
      ? `Linked automatically${o.matchKey ? ` on “${str(o.matchKey)}”` : ''}`
      : undefined;
  return (
    <div ref={anchor} className="vx-mirror" onClick={() => setOpen(true)}>
      {hasSource ? (
        <>
          {o?.auto === true && (
            <span title={autoTitle}>
              <Icon name="swap" />{' '}
            </span>
          )}
          <span title={path}>{text}</span>
        </>
      ) : (
        <span className="vx-faint">— pick source —</span>
      )}
      {open && (
        <MirrorPicker
          value={value}
          anchor={anchor}
          onClose={() => setOpen(false)}
          onPick={(v) => {
            setOpen(false);
            onChange(v);
          }}
        />
      )}
    </div>
  );
}

export { storedCell };
