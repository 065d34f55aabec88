// The column, sort and filter panels of the active view. Every change is saved at once;
// "Apply" only closes the panel.
import { useState, type ReactNode } from 'react';
import { useBoard } from '../../board/board';
import { FILTER_OPS, displayValue, type ViewFilter } from '../../board/cells';
import type { Column, Id } from '../../board/types';
import { columnTypes } from '../../registry/registry';
import {
  filterApplied,
  filterFooter,
  hiddenApplied,
  hiddenFooter,
  sortApplied,
  sortFooter,
} from './logic';
import { Glyph, Icon } from '../../ui/Icon';

// A stable empty for selectors: a fresh [] per call would redraw for ever.
const EMPTY: never[] = [];
const st = () => useBoard.getState();
const cellOf = (itemId: Id, columnId: Id) => st().cell(itemId, columnId);

const byPos = (cols: Column[]) => cols.slice().sort((a, b) => a.pos - b.pos);
const typeIcon = (c: Column) => columnTypes[c.type]?.icon ?? '';

function useActiveConfig() {
  return useBoard((s) => s.config());
}

function Frame(props: {
  title: string;
  x: number;
  y: number;
  footer: string;
  canClear: boolean;
  onClear: () => void;
  onApply: () => void;
  children: ReactNode;
}) {
  return (
    <div
      className="vtb-panel popup-surface"
      role="dialog"
      aria-label={props.title}
      style={{ left: props.x, top: props.y }}
    >
      <div className="vtb-panel-title">{props.title}</div>
      <div className="vtb-panel-body">{props.children}</div>
      <div className="vtb-panel-foot">
        <span className="vtb-panel-count">{props.footer}</span>
        {props.canClear ? (
          <button type="button" className="btn" onClick={props.onClear}>
            Clear
          </button>
        ) : null}
        <button type="button" className="btn btn-primary" onClick={props.onApply}>
          Apply
        </button>
      </div>
    </div>
  );
}

interface PanelProps {
  x: number;
  y: number;
  onClose: () => void;
}

export function ColumnsPanel({ x, y, onClose }: PanelProps) {
  const columns = useBoard((s) => s.bundle?.columns ?? EMPTY);
  const hidden = useActiveConfig().hidden ?? [];
  const n = hidden.length;
  return (
    <Frame
      title="Show / hide columns"
      x={x}
      y={y}
      footer={hiddenFooter(n)}
      canClear={n > 0}
      onClear={() => void st().patchConfig({ hidden: [] })}
      onApply={() => {
        st().say(hiddenApplied(n));
        onClose();
      }}
    >
      {byPos(columns).map((c) => (
        <button
          type="button"
          key={c.id}
          className="vtb-panel-row"
          onClick={() => void st().toggleHidden(c.id)}
        >
          <span className="vtb-check">
            <Icon name={hidden.includes(c.id) ? 'square' : 'checkbox'} />
          </span>
          <span className="vtb-type">
            <Glyph of={typeIcon(c)} />
          </span>
          <span>{c.title}</span>
        </button>
      ))}
    </Frame>
  );
}

export function SortPanel({ x, y, onClose }: PanelProps) {
  const columns = useBoard((s) => s.bundle?.columns ?? EMPTY);
  const sorts = useActiveConfig().sorts ?? [];
  const n = sorts.length;
  const mark = (id: string) => {
    const s = sorts.find((x) => x.columnId === id);
    return <Icon name={s ? (s.dir === 'asc' ? 'arrowUp' : 'arrowDown') : 'height'} />;
  };
  const rows = [{ id: '__name__', title: 'Item name', icon: 'T' }].concat(
    byPos(columns).map((c) => ({ id: c.id, title: c.title, icon: typeIcon(c) })),
  );
  return (
    <Frame
      title="Sort by"
      x={x}
      y={y}
      footer={sortFooter(n)}
      canClear={n > 0}
      onClear={() => void st().patchConfig({ sorts: [] })}
      onApply={() => {
        st().say(sortApplied(n));
        onClose();
      }}
    >
      <p className="vtb-panel-note">
        Click cycles ascending → descending → off. Multiple sorts apply in order.
      </p>
      {rows.map((r) => (
        <button
          type="button"
          key={r.id}
          className="vtb-panel-row"
          onClick={() => void st().cycleSort(r.id)}
        >
          <span className="vtb-type">
            <Glyph of={r.icon} />
          </span>
          <span className="vtb-grow">{r.title}</span>
          <span className="vtb-dir">{mark(r.id)}</span>
        </button>
      ))}
    </Frame>
  );
}

// Up to 40 distinct, non-empty display texts of a column over the board's items.
export function valueSuggestions(
  column: Column | undefined,
  itemIds: string[],
  read: (itemId: string, columnId: string) => unknown,
  people: Parameters<typeof displayValue>[2],
): string[] {
  if (!column) return [];
  const out: string[] = [];
  for (const id of itemIds) {
    const t = displayValue(read(id, column.id), column, people);
    if (t && !out.includes(t)) out.push(t);
    if (out.length >= 40) break;
  }
  return out;
}

function FilterValue(props: { filter: ViewFilter; index: number; column: Column | undefined }) {
  const [text, setText] = useState(String(props.filter.value ?? ''));
  const items = useBoard((s) => s.bundle?.items ?? EMPTY);
  const people = useBoard((s) => s.bundle?.people ?? EMPTY);
  const listId = `vtb-filter-values-${props.index}`;
  const suggestions = valueSuggestions(
    props.column,
    items.filter((i) => !i.deleted_at).map((i) => i.id),
    cellOf,
    people,
  );
  const save = () => {
    const filters = (st().config().filters ?? []) as ViewFilter[];
    if (String(filters[props.index]?.value ?? '') === text) return;
    void st().setFilters(filters.map((f, i) => (i === props.index ? { ...f, value: text } : f)));
  };
  return (
    <>
      <input
        className="vtb-filter-value"
        placeholder="value"
        value={text}
        list={listId}
        onChange={(e) => setText(e.target.value)}
        onBlur={save}
        onKeyDown={(e) => {
          if (e.key === 'Enter') save();
        }}
      />
      <datalist id={listId}>
        {suggestions.map((s) => (
          <option key={s} value={s} />
        ))}
      </datalist>
    </>
  );
}

export function FiltersPanel({ x, y, onClose }: PanelProps) {
  const columns = useBoard((s) => s.bundle?.columns ?? EMPTY);
  const filters = (useActiveConfig().filters ?? []) as ViewFilter[];
  const n = filters.length;
  const ordered = byPos(columns);
  const change = (i: number, patch: Partial<ViewFilter>) =>
    void st().setFilters(filters.map((f, j) => (j === i ? { ...f, ...patch } : f)));
  return (
    <Frame
      title="Filters"
      x={x}
      y={y}
      footer={filterFooter(n)}
      canClear={n > 0}
      onClear={() => void st().setFilters([])}
      onApply={() => {
        st().say(filterApplied(n));
        onClose();
      }}
    >
      {n === 0 ? (
        <p className="vtb-panel-note">No filters yet — items from every group are shown.</p>
      ) : null}
      {filters.map((f, i) => {
        const op = FILTER_OPS.find((o) => o.op === f.op);
        return (
          <div className="vtb-filter" key={`${i}-${f.columnId}-${f.op}`}>
            <select
              aria-label="Column"
              value={f.columnId}
              onChange={(e) => change(i, { columnId: e.target.value })}
            >
              {ordered.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.title}
                </option>
              ))}
            </select>
            <select
              aria-label="Operator"
              value={f.op}
              onChange={(e) => change(i, { op: e.target.value })}
            >
              {FILTER_OPS.map((o) => (
                <option key={o.op} value={o.op}>
                  {o.label}
                </option>
              ))}
            </select>
            {op?.needsValue !== false ? (
              <FilterValue filter={f} index={i} column={columns.find((c) => c.id === f.columnId)} />
            ) : null}
            <button
              type="button"
              className="vtb-filter-remove"
              title="Remove"
              aria-label="Remove"
              onClick={() => void st().setFilters(filters.filter((_, j) => j !== i))}
            >
              <Icon name="close" />
            </button>
          </div>
        );
      })}
      <button
        type="button"
        className="vtb-panel-row vtb-add-filter"
        disabled={ordered.length === 0}
        onClick={() =>
          void st().setFilters([...filters, { columnId: ordered[0].id, op: 'contains', value: '' }])
        }
      >
        <Icon name="plus" />
        <span> Add filter</span>
      </button>
    </Frame>
  );
}
