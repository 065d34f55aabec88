// Sprint planning: the team, every sprint with its capacity, goals, limits and definition of
// done, and the start and completion guards.
import { makeScrumId, type Lane, type Sprint } from '../../scrum/document';
import { capacityCheck } from '../../scrum/sprints';
import { colourAt } from '../../scrum/stories';
import { AddField } from '../common/AddField';
import { dateLabel } from './chartGeometry';
import type { ScrumCtx } from './context';
import { askConfirm, askForm, showNotice } from './Dialogs';
import { LANES } from './SprintBoard';
import { change, clock } from './useScrum';

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

function sprintItems(ctx: ScrumCtx, sp: Sprint) {
  return ctx.stories.filter((i) => ctx.story(i.id).sprintId === sp.id);
}

async function newSprint(ctx: ScrumCtx): Promise<void> {
  const v = await askForm(
    'New sprint',
    [
      {
        key: 'name',
        label: 'Sprint name',
        type: 'text',
        required: true,
        value: `Sprint ${ctx.doc.sprints.length + 1}`,
      },
      {
        key: 'days',
        label: 'Length in days',
        type: 'number',
        value: '14',
        min: 1,
        max: 60,
        hint: 'Two weeks is the usual choice. Anything over four weeks stops being a sprint.',
      },
      {
        key: 'goal',
        label: 'Sprint goal',
        type: 'textarea',
        placeholder: 'Stabilise payment processing',
        hint: 'One sentence describing why this sprint is worth running. It becomes the first swimlane on the board.',
      },
    ],
    'Create sprint',
  );
  if (!v) return;
  change(ctx.boardId, {
    type: 'createSprint',
    id: makeScrumId('sp'),
    name: v.name.trim(),
    days: Number(v.days),
    goal: v.goal,
    goalId: makeScrumId('gl'),
    goalColor: colourAt(0),
    at: clock(),
  });
}

async function startSprint(ctx: ScrumCtx, sp: Sprint): Promise<void> {
  const items = sprintItems(ctx, sp);
  if (items.length === 0) {
    await showNotice(
      'Nothing committed yet',
      'Pull at least one story into this sprint before starting it. Starting an empty sprint would snapshot a commitment of zero, and the burndown would have nothing to draw against.',
    );
    return;
  }
  const bare = items.filter((i) => !(ctx.story(i.id).points ?? 0));
  if (bare.length > 0) {
    const ok = await askConfirm(
      'Some stories have no estimate',
      `${bare.length} of ${items.length} committed stories have no story points. They will count as zero in the commitment, so the burndown will understate the work and the velocity for this sprint will be misleading.`,
      { bullets: bare.slice(0, 6).map((i) => i.name), confirm: 'Start anyway' },
    );
    if (!ok) return;
  }
  change(ctx.boardId, { type: 'startSprint', sprintId: sp.id, at: clock() });
}

async function completeSprint(ctx: ScrumCtx, sp: Sprint): Promise<void> {
  const items = sprintItems(ctx, sp);
  const done = items.filter((i) => ctx.story(i.id).state === 'done');
  const points = done.reduce((n, i) => n + (ctx.story(i.id).points ?? 0), 0);
  const left = items.length - done.length;
  const ok = await askConfirm(
    `Complete ${sp.name}?`,
    `${done.length} ${plural(done.length, 'story', 'stories')} finished, totalling ${points} points. That figure becomes this sprint's delivered velocity and cannot be edited afterwards.`,
    {
      bullets: [
        left === 0
          ? 'Everything committed was finished.'
          : left === 1
            ? '1 unfinished story returns to the backlog rather than rolling over automatically, so the next commitment is made deliberately.'
            : `${left} unfinished stories return to the backlog rather than rolling over automatically, so the next commitment is made deliberately.`,
      ],
      confirm: 'Complete sprint',
    },
  );
  if (ok) change(ctx.boardId, { type: 'completeSprint', sprintId: sp.id, at: clock() });
}

function Capacity({ ctx, sp, committed }: { ctx: ScrumCtx; sp: Sprint; committed: number }) {
  const check = capacityCheck(sp.capacity, committed);
  return (
    <div className="scrum-capacity">
      <h4>Capacity</h4>
      <label className="ui-row scrum-row">
        <span className="dlg-label">Points the team can realistically finish</span>
        <input
          type="number"
          min={0}
          placeholder="not set"
          aria-label="Capacity"
          value={sp.capacity > 0 ? sp.capacity : ''}
          onChange={(e) =>
            change(ctx.boardId, {
              type: 'setCapacity',
              sprintId: sp.id,
              capacity: Number(e.target.value) || 0,
            })
          }
        />
      </label>
      {check.level === 'none' ? (
        <p className="scrum-muted">
          Not set. Take the average delivered points from the Velocity tab as a starting figure,
          then adjust for leave and holidays this sprint.
        </p>
      ) : (
        <>
          <div className={`scrum-cap-bar ${check.level}`}>
            <span style={{ width: `${Math.min(100, check.pct)}%` }} />
            {check.pct > 100 ? (
              <span
                className="scrum-cap-over"
                style={{ width: `${Math.min(60, check.pct - 100)}%` }}
              />
            ) : null}
          </div>
          <p className="scrum-sub">
            {committed} committed against {sp.capacity} capacity ({check.pct}%). {check.text}
          </p>
        </>
      )}
    </div>
  );
}

function SprintCard({ ctx, sp }: { ctx: ScrumCtx; sp: Sprint }) {
  const items = sprintItems(ctx, sp);
  const points = items.reduce((n, i) => n + (ctx.story(i.id).points ?? 0), 0);
  const committedPts = sp.committed.reduce(
    (n, c) => n + (Number.isFinite(c.points) ? c.points : 0),
    0,
  );
  return (
    <li className={`scrum-sprint ${sp.state}`} data-sprint={sp.name}>
      <div className="scrum-sprint-head">
        <strong>{sp.name}</strong>
        <span className={`scrum-state ${sp.state}`}>{sp.state}</span>
        <span className="scrum-sub">
          {dateLabel(sp.startAt)} – {dateLabel(sp.endAt)} · {items.length}{' '}
          {plural(items.length, 'story', 'stories')} · {points} pts
        </span>
        <span className="scrum-grow" />
        {sp.state === 'planning' ? (
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => void startSprint(ctx, sp)}
          >
            Start sprint
          </button>
        ) : null}
        {sp.state === 'active' ? (
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => void completeSprint(ctx, sp)}
          >
            Complete sprint
          </button>
        ) : null}
      </div>
      {sp.goal ? <p className="scrum-goal">🎯 {sp.goal}</p> : null}
      {sp.state === 'complete' ? (
        <p className="scrum-sub">
          Delivered {sp.completedPoints ?? 0} of {committedPts} committed points.
        </p>
      ) : (
        <div className="scrum-sprint-body">
          <Capacity ctx={ctx} sp={sp} committed={points} />
          <div>
            <h4>Sprint goals (board swimlanes)</h4>
            <div className="scrum-chips">
              {sp.goals.map((g) => (
                <span key={g.id} className="scrum-chip-x" style={{ borderColor: g.color }}>
                  {g.name}
                  <button
                    type="button"
                    aria-label={`Remove ${g.name}`}
                    onClick={() =>
                      change(ctx.boardId, { type: 'removeGoal', sprintId: sp.id, goalId: g.id })
                    }
                  >
                    ✕
                  </button>
                </span>
              ))}
            </div>
            <AddField
              className="scrum-add"
              label="Add a sprint goal"
              fieldLabel="Sprint goal"
              onAdd={(name) =>
                change(ctx.boardId, {
                  type: 'addGoal',
                  sprintId: sp.id,
                  goalId: makeScrumId('gl'),
                  name,
                  color: colourAt(sp.goals.length),
                })
              }
            />
          </div>
          <div>
            <h4>Work-in-progress limits</h4>
            <div className="scrum-wip">
              {LANES.map(([lane, label]: [Lane, string]) => (
                <label key={lane}>
                  <span className="dlg-label">{label}</span>
                  <input
                    type="number"
                    min={0}
                    max={99}
                    value={sp.wip[lane] ?? 0}
                    onChange={(e) =>
                      change(ctx.boardId, {
                        type: 'setWip',
                        sprintId: sp.id,
                        lane,
                        limit: Number(e.target.value) || 0,
                      })
                    }
                  />
                </label>
              ))}
            </div>
            <p className="scrum-hint">
              0 means no limit. A column at its limit turns amber and refuses new work.
            </p>
          </div>
          <div>
            <h4>Definition of Done</h4>
            <ul className="scrum-dod">
              {sp.dod.map((text, i) => (
                <li key={`${i}-${text}`}>
                  {text}
                  <button
                    type="button"
                    className="scrum-x"
                    aria-label={`Remove ${text}`}
                    onClick={() =>
                      change(ctx.boardId, { type: 'removeDod', sprintId: sp.id, text })
                    }
                  >
                    ✕
                  </button>
                </li>
              ))}
            </ul>
            <AddField
              className="scrum-add"
              label="Add a Done criterion"
              fieldLabel="Done criterion"
              onAdd={(text) => change(ctx.boardId, { type: 'addDod', sprintId: sp.id, text })}
            />
          </div>
        </div>
      )}
    </li>
  );
}

export function SprintsTab({ ctx }: { ctx: ScrumCtx }) {
  const { doc } = ctx;
  const sprints = [...doc.sprints].sort((a, b) => b.startAt - a.startAt);
  return (
    <div className="scrum-sprints">
      <div className="scrum-panel-head">
        <h3>Sprints</h3>
        <button type="button" className="btn btn-primary" onClick={() => void newSprint(ctx)}>
          + New sprint
        </button>
      </div>
      <section className="scrum-panel">
        <h4>Team</h4>
        <p className="scrum-hint">
          Named members make Planning Poker blind: cards stay face-down until every one of them has
          voted.
        </p>
        <div className="scrum-chips">
          {doc.team.map((name) => (
            <span key={name} className="scrum-chip-x">
              {name}
              <button
                type="button"
                aria-label={`Remove ${name}`}
                onClick={() => change(ctx.boardId, { type: 'removeTeamMember', name })}
              >
                ✕
              </button>
            </span>
          ))}
        </div>
        <AddField
          className="scrum-add"
          label="Add a team member"
          fieldLabel="Team member"
          onAdd={(name) => change(ctx.boardId, { type: 'addTeamMember', name })}
        />
      </section>
      {sprints.length === 0 ? (
        <p className="scrum-muted">
          No sprints yet. Create one, pull refined stories in from the backlog, then start it —
          starting is what locks the commitment the burndown measures against.
        </p>
      ) : (
        <ul className="scrum-sprint-list">
          {sprints.map((sp) => (
            <SprintCard key={sp.id} ctx={ctx} sp={sp} />
          ))}
        </ul>
      )}
    </div>
  );
}
