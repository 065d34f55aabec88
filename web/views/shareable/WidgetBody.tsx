// The preview of one widget card (every kind but the table).
import { barWidth, shortDay, type Bar, type Figures } from './figures';
import type { ShareWidget } from './widgets';

function Kpi({ value, note, warn }: { value: string; note: string; warn?: boolean }) {
  return (
    <div className={warn ? 'shv-kpi warn' : 'shv-kpi'}>
      <span className="shv-kpi-value">{value}</span>
      <span className="shv-kpi-note">{note}</span>
    </div>
  );
}

function Bars({ bars, empty }: { bars: Bar[]; empty: string }) {
  if (bars.length === 0) return <p className="shv-none">{empty}</p>;
  const largest = Math.max(...bars.map((b) => b.count));
  return (
    <ul className="shv-bars">
      {bars.map((b) => (
        <li key={b.key}>
          <span className="shv-bar-text">{b.text}</span>
          <span className="shv-bar-track">
            <span
              className="shv-bar"
              style={{ width: `${barWidth(b.count, largest)}%`, background: b.color }}
            />
          </span>
          <span className="shv-bar-count">{b.count}</span>
        </li>
      ))}
    </ul>
  );
}

export function kpiFigure(metric: string | undefined, f: Figures) {
  switch (metric) {
    case 'completion':
      return { value: `${f.completion}%`, note: `${f.done} of ${f.total} items done` };
    case 'total':
      return { value: String(f.total), note: 'items on this project' };
    case 'done':
      return { value: String(f.done), note: 'completed' };
    case 'open':
      return { value: String(f.total - f.done), note: 'still open' };
    case 'overdue':
      return { value: String(f.overdue), note: 'past due', warn: f.overdue > 0 };
    case 'finish':
      return f.finishDays === null
        ? { value: '—', note: 'no dates set' }
        : { value: String(f.finishDays), note: 'days to last end date' };
    default:
      return null;
  }
}

export function WidgetBody({ widget, figures: f }: { widget: ShareWidget; figures: Figures }) {
  switch (widget.kind) {
    case 'kpi': {
      const k = kpiFigure(widget.metric, f);
      return k ? <Kpi {...k} /> : <p className="shv-none">Pick a metric</p>;
    }
    case 'battery':
      return (
        <div>
          <div className="shv-battery">
            {f.battery.length === 0 ? (
              <span className="shv-battery-empty" />
            ) : (
              f.battery.map((s) => (
                <span
                  key={s.key}
                  className="shv-seg"
                  style={{ flexGrow: s.count, background: s.color }}
                  title={`${s.text}: ${s.count}`}
                >
                  {s.pct > 11 ? s.count : ''}
                </span>
              ))
            )}
          </div>
          <ul className="shv-legend">
            {f.battery.map((s) => (
              <li key={s.key}>
                <span className="shv-swatch" style={{ background: s.color }} />
                {s.text} <b>{s.count}</b>
              </li>
            ))}
          </ul>
        </div>
      );
    case 'priority':
      return <Bars bars={f.priority ?? []} empty="No priority column" />;
    case 'workload':
      return <Bars bars={f.workload} empty="No one assigned yet" />;
    case 'groups':
      return <Bars bars={f.sections} empty="No sections" />;
    case 'upcoming':
      return f.upcoming.length === 0 ? (
        <p className="shv-none">Nothing due this week</p>
      ) : (
        <ul className="shv-list">
          {f.upcoming.slice(0, 6).map(({ item, due }) => (
            <li key={item.id}>
              <span>{item.name}</span>
              <span className="shv-due">{shortDay(due)}</span>
            </li>
          ))}
        </ul>
      );
    case 'blocked':
      return f.blocked.length === 0 ? (
        <p className="shv-none">Nothing is blocked</p>
      ) : (
        <ul className="shv-list">
          {f.blocked.slice(0, 6).map((it) => (
            <li key={it.id}>{it.name}</li>
          ))}
        </ul>
      );
    case 'text':
      return <p className="shv-text">{widget.body ?? ''}</p>;
    default:
      return null;
  }
}
