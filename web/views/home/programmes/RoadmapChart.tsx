// The roadmap: one bar per dated project on a month axis, filled to its progress, with
// milestone diamonds and a line for today.
import { formatDate } from '../../../board/cells';
import type { ProjectFacts } from './figures';
import { roadmap } from './roadmap';

export function RoadmapChart(props: {
  projects: readonly ProjectFacts[];
  now: number;
  colour: string;
}) {
  const r = roadmap(props.projects, props.now);
  if (!r) return <p className="pg-dim">Give items dates in these projects to see the roadmap.</p>;
  return (
    <div className="pg-roadmap" data-testid="roadmap">
      <div className="pg-rm-axis">
        {r.months.map((m) => (
          <span key={m.t} className="pg-rm-month" style={{ left: `${m.at}%` }}>
            {m.label}
          </span>
        ))}
      </div>
      <div className="pg-rm-rows">
        {r.months.map((m) => (
          <span key={m.t} className="pg-rm-grid" style={{ left: `${m.at}%` }} />
        ))}
        {r.today !== null ? (
          <span className="pg-rm-today" style={{ left: `${r.today}%` }} title="Today" />
        ) : null}
        {r.bars.map((b) => (
          <div key={b.id} className="pg-rm-row" data-project={b.id}>
            <span className="pg-rm-label">{b.name}</span>
            <div className="pg-rm-lane">
              <div
                className="pg-rm-bar"
                style={{
                  left: `${b.left}%`,
                  width: `${b.width}%`,
                  borderColor: b.color || props.colour,
                }}
                title={`${b.name} · ${b.pct}%`}
              >
                <span style={{ width: `${b.pct}%`, background: b.color || props.colour }} />
              </div>
              {b.diamonds.map((d) => (
                <span
                  key={d.id}
                  className={d.reached ? 'pg-diamond reached' : 'pg-diamond'}
                  style={{ left: `${d.at}%`, ...(d.reached ? {} : { background: props.colour }) }}
                  title={`${d.name} · ${formatDate(d.t)}`}
                />
              ))}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
