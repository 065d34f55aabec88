// A card's settings: title, width, and the message or the table's section, rows and columns.
import type { Column, Group } from '../../board/types';
import type { ShareWidget } from './widgets';

const WIDTHS: [number, string][] = [
  [1, '1 column'],
  [2, '2 columns'],
  [3, '3 columns'],
  [4, 'Full width'],
];

export interface WidgetSettingsProps {
  widget: ShareWidget;
  columns: readonly Column[];
  groups: readonly Group[];
  typeLabel: (c: Column) => string;
  onPatch: (patch: Partial<ShareWidget>) => void;
  onColumn: (c: Column, show: boolean) => void;
  onDone: () => void;
}

export function WidgetSettings(p: WidgetSettingsProps) {
  const w = p.widget;
  return (
    <div className="shv-settings">
      <label>
        <span>Title</span>
        <input value={w.title ?? ''} onChange={(e) => p.onPatch({ title: e.target.value })} />
      </label>
      <label>
        <span>Width</span>
        <select value={w.span} onChange={(e) => p.onPatch({ span: Number(e.target.value) })}>
          {WIDTHS.map(([n, text]) => (
            <option key={n} value={n}>
              {text}
            </option>
          ))}
        </select>
      </label>
      {w.kind === 'text' ? (
        <label>
          <span>Message</span>
          <textarea
            rows={4}
            value={w.body ?? ''}
            onChange={(e) => p.onPatch({ body: e.target.value })}
          />
        </label>
      ) : null}
      {w.kind === 'table' ? (
        <>
          <label>
            <span>Section</span>
            <select
              value={w.groupId ?? ''}
              onChange={(e) => p.onPatch({ groupId: e.target.value || null })}
            >
              <option value="">All sections</option>
              {[...p.groups]
                .sort((a, b) => a.pos - b.pos)
                .map((g) => (
                  <option key={g.id} value={g.id}>
                    {g.title}
                  </option>
                ))}
            </select>
          </label>
          <label>
            <span>Max rows per section</span>
            <input
              type="number"
              min={1}
              placeholder="Blank shows everything"
              value={w.limit ?? ''}
              onChange={(e) => {
                const n = Math.floor(Number(e.target.value));
                p.onPatch({ limit: e.target.value === '' || !(n >= 1) ? null : n });
              }}
            />
          </label>
          <fieldset>
            <legend>Columns to show</legend>
            {p.columns.map((c) => (
              <label key={c.id} className="shv-colbox">
                <input
                  type="checkbox"
                  checked={c.hidden === 0}
                  onChange={(e) => p.onColumn(c, e.target.checked)}
                />
                {c.title} <span className="shv-type">{p.typeLabel(c)}</span>
              </label>
            ))}
          </fieldset>
        </>
      ) : null}
      <button type="button" className="btn btn-primary" onClick={p.onDone}>
        Done
      </button>
    </div>
  );
}
