// The burndown of the running sprint: figures, the flatline warning, the chart and the log of
// scope changes; and the small chart beside the sprint board.
import { burndown, flatDuration, remainingPoints, type Burndown } from '../../scrum/sprints';
import { activeSprint } from '../../scrum/stories';
import { burndownShape, dateLabel, dayLabel, type Frame } from './chartGeometry';
import type { ScrumCtx } from './context';
import { Figure } from './StoryBits';

const BIG: Frame = { width: 1000, height: 320, left: 40, right: 16, top: 16, bottom: 34 };
const SMALL: Frame = { width: 260, height: 120, left: 6, right: 6, top: 8, bottom: 8 };

function eventTip(bd: Burndown['points'][number]): string {
  return bd.events
    .map((e) => `${e.delta > 0 ? '+' : ''}${e.delta} pts — ${e.itemName}\nby ${e.by}: ${e.why}`)
    .join('\n\n');
}

export function BurndownChart({ bd, small = false }: { bd: Burndown; small?: boolean }) {
  const f = small ? SMALL : BIG;
  const g = burndownShape(bd.points, bd.max, f);
  const bottom = f.height - f.bottom;
  return (
    <svg
      className={small ? 'scrum-chart small' : 'scrum-chart'}
      viewBox={`0 0 ${f.width} ${f.height}`}
      role="img"
      aria-label="Burndown chart"
    >
      {small
        ? null
        : bd.points.map((p, i) =>
            p.weekend ? (
              <rect
                key={p.day}
                className="scrum-weekend"
                x={g.x(i) - g.band / 2}
                y={f.top}
                width={g.band}
                height={bottom - f.top}
              />
            ) : null,
          )}
      <line className="scrum-axis" x1={f.left} x2={f.width - f.right} y1={bottom} y2={bottom} />
      {small ? null : (
        <>
          <text className="scrum-tick" x={f.left - 6} y={g.y(bd.max) + 4} textAnchor="end">
            {Math.round(bd.max * 10) / 10}
          </text>
          <text className="scrum-tick" x={f.left - 6} y={bottom + 4} textAnchor="end">
            0
          </text>
          {g.labels.map((i) => (
            <text key={i} className="scrum-tick" x={g.x(i)} y={bottom + 18} textAnchor="middle">
              {dayLabel(bd.points[i].day)}
            </text>
          ))}
        </>
      )}
      <path className="scrum-ideal" d={g.ideal} />
      {g.actual ? <path className="scrum-actual" d={g.actual} /> : null}
      {small
        ? null
        : bd.points.map((p, i) =>
            p.events.length ? (
              <g key={`ev-${p.day}`} className="scrum-event">
                <line x1={g.x(i)} x2={g.x(i)} y1={f.top} y2={bottom} />
                <circle cx={g.x(i)} cy={f.top + 6} r={5}>
                  <title>{eventTip(p)}</title>
                </circle>
              </g>
            ) : null,
          )}
    </svg>
  );
}

export function runningBurndown(ctx: ScrumCtx): Burndown | null {
  const sp = activeSprint(ctx.doc);
  if (!sp) return null;
  return burndown(ctx.doc, sp, remainingPoints(ctx.doc, sp.id), ctx.now);
}

export function BurndownTab({ ctx }: { ctx: ScrumCtx }) {
  const sp = activeSprint(ctx.doc);
  const bd = runningBurndown(ctx);
  if (!sp || !bd) return <p className="ui-empty scrum-empty">No active sprint to burn down.</p>;
  const events = ctx.doc.events.filter((e) => e.sprintId === sp.id).sort((a, b) => b.at - a.at);
  return (
    <div className="scrum-burndown">
      <div className="scrum-figures">
        <Figure label="Committed" name="committed">
          {bd.committed}
        </Figure>
        <Figure label="Remaining" name="remaining">
          {bd.remaining}
        </Figure>
        <Figure label="Scope added" name="added" warn={bd.added > 0}>
          +{bd.added}
        </Figure>
        <Figure label="Scope removed" name="removed">
          -{bd.removed}
        </Figure>
      </div>
      {bd.flatlined ? (
        <div className="scrum-flatline" role="alert">
          <strong>Flatline warning</strong>
          <p>
            No movement for {flatDuration(bd.flatHours)}. That usually means one oversized story or
            a dependency nobody has named yet — worth raising at the next stand-up.
          </p>
        </div>
      ) : null}
      <section className="scrum-panel">
        <BurndownChart bd={bd} />
        <div className="scrum-legend">
          <span className="lg-ideal">Ideal (working days only)</span>
          <span className="lg-actual">Actual remaining</span>
          <span className="lg-event">Scope change</span>
        </div>
      </section>
      <section className="scrum-panel">
        <h3>Scope changes this sprint</h3>
        {events.length === 0 ? (
          <p className="scrum-muted">None. The sprint has held its shape.</p>
        ) : (
          <table className="scrum-table">
            <thead>
              <tr>
                <th>When</th>
                <th>Story</th>
                <th>Change</th>
                <th>Who</th>
                <th>Why</th>
              </tr>
            </thead>
            <tbody>
              {events.map((e) => (
                <tr key={e.id}>
                  <td>{dateLabel(e.at)}</td>
                  <td>{e.itemName || ctx.items.get(e.itemId)?.name || 'Deleted story'}</td>
                  <td>{e.delta > 0 ? `+${e.delta} pts` : `${e.delta} pts`}</td>
                  <td>{e.by}</td>
                  <td>{e.why}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
    </div>
  );
}
