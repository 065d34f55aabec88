// The display panel of a table view: row height, text wrap and conditional colour rules.
import { useEffect } from 'react';
import { useBoard } from '../../board/board';
import type { Column } from '../../board/types';
import { ROW_HEIGHTS, useDisplayStore, useTableDisplay, type DisplaySettings } from './display';
import { RULE_COLOURS, RULE_OPS, newRuleId, type ColourRule } from './logic';
import { Icon } from '../../ui/Icon';

function labelTexts(col: Column | undefined): string[] {
  const raw = col?.settings?.['labels'];
  if (!Array.isArray(raw)) return [];
  const out: string[] = [];
  for (const l of raw) {
    const t = (l as { text?: unknown })?.text;
    if (typeof t === 'string' && t !== '' && !out.includes(t)) out.push(t);
  }
  return out;
}

function RuleRow(props: {
  rule: ColourRule;
  index: number;
  count: number;
  columns: Column[];
  change: (next: ColourRule) => void;
  move: (by: -1 | 1) => void;
  remove: () => void;
}) {
  const { rule, columns, change } = props;
  const col = columns.find((c) => c.id === rule.columnId);
  const op = RULE_OPS.find((o) => o.op === rule.op);
  const labels = labelTexts(col);
  const pickLabel = labels.length > 0 && (rule.op === 'eq' || rule.op === 'neq');
  return (
    <div className="vt-rule">
      <input
        type="checkbox"
        checked={rule.enabled}
        title={rule.enabled ? 'Disable rule' : 'Enable rule'}
        aria-label={rule.enabled ? 'Disable rule' : 'Enable rule'}
        onChange={() => change({ ...rule, enabled: !rule.enabled })}
      />
      <select
        aria-label="Column"
        value={rule.columnId}
        onChange={(e) => {
          const next = columns.find((c) => c.id === e.target.value);
          const nextLabels = labelTexts(next);
          const keep = nextLabels.length === 0 || nextLabels.includes(rule.value);
          change({ ...rule, columnId: e.target.value, value: keep ? rule.value : '' });
        }}
      >
        {columns.map((c) => (
          <option key={c.id} value={c.id}>
            {c.title}
          </option>
        ))}
      </select>
      <select
        aria-label="Operator"
        value={rule.op}
        onChange={(e) => change({ ...rule, op: e.target.value })}
      >
        {RULE_OPS.map((o) => (
          <option key={o.op} value={o.op}>
            {o.label}
          </option>
        ))}
      </select>
      {op && op.values > 0 && pickLabel && (
        <select
          aria-label="value"
          value={rule.value}
          onChange={(e) => change({ ...rule, value: e.target.value })}
        >
          <option value="">Choose a value...</option>
          {rule.value !== '' && !labels.includes(rule.value) && (
            <option value={rule.value}>{rule.value} (no longer an option)</option>
          )}
          {labels.map((l) => (
            <option key={l} value={l}>
              {l}
            </option>
          ))}
        </select>
      )}
      {op && op.values > 0 && !pickLabel && (
        <input
          placeholder="value"
          aria-label="value"
          value={rule.value}
          onChange={(e) => change({ ...rule, value: e.target.value })}
          style={{ width: 90 }}
        />
      )}
      {op?.values === 2 && (
        <input
          placeholder="and"
          aria-label="and"
          value={rule.value2 ?? ''}
          onChange={(e) => change({ ...rule, value2: e.target.value })}
          style={{ width: 70 }}
        />
      )}
      <span role="group" aria-label="Rule colour" style={{ display: 'inline-flex', gap: 2 }}>
        {RULE_COLOURS.map((c) => (
          <button
            key={c}
            type="button"
            className="vt-swatch"
            aria-label={c}
            aria-pressed={rule.colour === c}
            style={{ background: c }}
            onClick={() => change({ ...rule, colour: c })}
          />
        ))}
      </span>
      <select
        aria-label="Scope"
        value={rule.scope}
        onChange={(e) => change({ ...rule, scope: e.target.value === 'cell' ? 'cell' : 'row' })}
      >
        <option value="row">Whole row</option>
        <option value="cell">Cell only</option>
      </select>
      <button type="button" disabled={props.index === 0} onClick={() => props.move(-1)}>
        <Icon name="caretUp" />
      </button>
      <button
        type="button"
        disabled={props.index === props.count - 1}
        onClick={() => props.move(1)}
      >
        <Icon name="caretDown" />
      </button>
      <button type="button" aria-label="Delete rule" onClick={props.remove}>
        <Icon name="close" />
      </button>
      <span style={{ background: rule.colour, padding: '2px 6px', borderRadius: 4, fontSize: 11 }}>
        Preview — {rule.scope === 'row' ? 'whole row' : 'this cell'} turns this colour
      </span>
    </div>
  );
}

export function DisplayPanel() {
  const open = useDisplayStore((s) => s.panelOpen);
  const setOpen = useDisplayStore((s) => s.setPanelOpen);
  const { settings, save } = useTableDisplay();
  const bundle = useBoard((s) => s.bundle);
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, setOpen]);
  if (!open) return null;

  const columns = [...(bundle?.columns ?? [])].sort((a, b) => a.pos - b.pos);
  const rules = settings.rules;
  const put = (patch: Partial<DisplaySettings>) => save({ ...settings, ...patch });
  const setRules = (next: ColourRule[]) => put({ rules: next });

  return (
    <div className="vt-panel popup-surface" role="dialog" aria-label="Display">
      <h3 style={{ margin: 0 }}>Display</h3>
      <p style={{ marginTop: 4, opacity: 0.75 }}>
        Row height and conditional colour. Saved for this project and this table view only.
      </p>
      <div role="radiogroup" aria-label="Row height" style={{ display: 'flex', gap: 6 }}>
        {ROW_HEIGHTS.map((r) => (
          <button
            key={r.key}
            type="button"
            role="radio"
            aria-checked={settings.rowHeight === r.key}
            style={{ fontWeight: settings.rowHeight === r.key ? 700 : undefined }}
            onClick={() => put({ rowHeight: r.key })}
          >
            {r.label} {r.px}px
          </button>
        ))}
      </div>
      <label style={{ display: 'block', margin: '10px 0' }}>
        <input
          type="checkbox"
          checked={settings.wrap}
          onChange={() => put({ wrap: !settings.wrap })}
        />{' '}
        Wrap text in cells (needs a taller row to show)
      </label>
      <h4 style={{ marginBottom: 4 }}>Conditional colour</h4>
      {rules.length === 0 && (
        <p>
          No rules yet. A rule colours a row or a single cell when a column matches — for example{' '}
          <em>Status is Stuck</em> and <em>Due date is overdue</em>.
        </p>
      )}
      {rules.map((r, i) => (
        <RuleRow
          key={r.id}
          rule={r}
          index={i}
          count={rules.length}
          columns={columns}
          change={(next) => setRules(rules.map((x) => (x.id === r.id ? next : x)))}
          move={(by) => {
            const next = rules.slice();
            const [moved] = next.splice(i, 1);
            next.splice(i + by, 0, moved);
            setRules(next);
          }}
          remove={() => setRules(rules.filter((x) => x.id !== r.id))}
        />
      ))}
      <button
        type="button"
        disabled={columns.length === 0}
        onClick={() =>
          setRules([
            ...rules,
            {
              id: newRuleId(),
              columnId: columns[0].id,
              op: 'eq',
              value: '',
              colour: RULE_COLOURS[rules.length % RULE_COLOURS.length],
              scope: 'row',
              enabled: true,
            },
          ])
        }
      >
        <Icon name="plus" /> Add rule
      </button>
      <p style={{ opacity: 0.75 }}>Rules are checked top to bottom; the first match wins.</p>
      <button type="button" onClick={() => setOpen(false)}>
        Apply
      </button>
    </div>
  );
}
