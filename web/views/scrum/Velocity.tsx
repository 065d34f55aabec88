// Velocity over the completed sprints, committed against delivered, and the completion forecast.
import { useState } from 'react';
import { forecast, outstandingPoints, velocity } from '../../scrum/sprints';
import { dateLabel } from './chartGeometry';
import type { ScrumCtx } from './context';
import { Figure } from './StoryBits';

const one = (v: number) => (Math.round(v * 10) / 10).toFixed(1);

function Bars({ rows }: { rows: ReturnType<typeof velocity>['rows'] }) {
  const top = Math.max(1, ...rows.flatMap((r) => [r.committed, r.delivered]));
  const H = 160;
  const slot = 72;
  const width = Math.max(640, rows.length * slot + 20);
  return (
    <svg
      className="scrum-chart scrum-bars"
      preserveAspectRatio="xMinYMax meet"
      viewBox={`0 0 ${width} ${H + 44}`}
      role="img"
      aria-label="Commitment against delivery"
    >
      <line className="scrum-axis" x1={10} x2={width - 10} y1={H + 4} y2={H + 4} />
      {rows.map((r, i) => {
        const x = 20 + i * slot;
        const hc = (r.committed / top) * H;
        const hd = (r.delivered / top) * H;
        return (
          <g key={r.sprint.id} data-sprint={r.sprint.name}>
            <rect className="scrum-bar-committed" x={x} y={H + 4 - hc} width={22} height={hc}>
              <title>{`Committed ${r.committed}`}</title>
            </rect>
            <rect className="scrum-bar-delivered" x={x + 24} y={H + 4 - hd} width={22} height={hd}>
              <title>{`Delivered ${r.delivered}`}</title>
            </rect>
            <text className="scrum-tick" x={x + 23} y={H + 20} textAnchor="middle">
              {r.sprint.name}
            </text>
            <text className="scrum-tick" x={x + 23} y={H + 36} textAnchor="middle">
              {Math.round(r.ratio * 100)}%
            </text>
          </g>
        );
      })}
    </svg>
  );
}

export function VelocityTab({ ctx }: { ctx: ScrumCtx }) {
  const [window, setWindow] = useState(3);
  const v = velocity(ctx.doc, window);
  const outstanding = outstandingPoints(ctx.doc);
  const fc = forecast(ctx.doc, outstanding, window, ctx.now);
  return (
    <div className="scrum-velocity">
      <div className="scrum-figures">
        <Figure label="Average velocity" name="average">
          {one(v.average)}
        </Figure>
        <Figure label={`Rolling ${window}-sprint`} name="rolling">
          {one(v.rolling)}
        </Figure>
        <Figure label="Best" name="best">
          {v.best}
        </Figure>
        <Figure label="Reliability" name="reliability">
          {Math.round(v.reliability * 100)}%
        </Figure>
      </div>
      <section className="scrum-panel">
        {v.rows.length === 0 ? (
          <p className="scrum-muted">
            No completed sprints yet. Velocity only means something once a sprint has closed — until
            then there is nothing honest to plot.
          </p>
        ) : (
          <>
            <h3>Commitment against delivery</h3>
            <Bars rows={v.rows} />
            <div className="scrum-legend">
              <span className="lg-committed">Committed</span>
              <span className="lg-delivered">Delivered</span>
            </div>
          </>
        )}
      </section>
      <section className="scrum-panel">
        <div className="scrum-panel-head">
          <h3>Milestone forecast</h3>
          <label className="ui-row scrum-row">
            <span className="scrum-sub">Rolling window</span>
            <select value={window} onChange={(e) => setWindow(Number(e.target.value))}>
              {[3, 4, 5].map((n) => (
                <option key={n} value={n}>
                  {n} sprints
                </option>
              ))}
            </select>
          </label>
        </div>
        {!fc ? (
          <p className="scrum-muted">
            {outstanding > 0
              ? 'Not enough completed sprints to forecast from. One data point is an anecdote, not a trend.'
              : 'Nothing outstanding — everything sized is delivered.'}
          </p>
        ) : (
          <div className="scrum-forecast">
            <p>
              {fc.outstanding} points outstanding at {one(fc.mean)} per sprint · {fc.sprintsNeeded}{' '}
              {fc.sprintsNeeded === 1 ? 'sprint' : 'sprints'}
            </p>
            <p className="scrum-projected">
              <span>Projected completion</span> <strong>{dateLabel(fc.projected)}</strong>
            </p>
            <p className="scrum-sub">
              Optimistic {fc.optimistic !== null ? dateLabel(fc.optimistic) : '—'} · Pessimistic{' '}
              {fc.pessimistic !== null ? dateLabel(fc.pessimistic) : '—'}
            </p>
            {fc.sampled < 3 ? (
              <p className="scrum-hint">
                Based on {fc.sampled} {fc.sampled === 1 ? 'sprint' : 'sprints'} only — treat the
                date as a direction of travel, not a commitment.
              </p>
            ) : null}
          </div>
        )}
      </section>
    </div>
  );
}
