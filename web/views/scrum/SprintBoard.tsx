// The running sprint's board: four lanes with work-in-progress limits, one swimlane per sprint
// goal, and the burndown beside it. Without a running sprint it offers to start one.
import { useState } from 'react';
import { useBoard } from '../../board/board';
import type { Column } from '../../board/types';
import { makeScrumId, type Lane, type Sprint } from '../../scrum/document';
import { laneForStatus, laneLocked, wipStatus, workingDays } from '../../scrum/sprints';
import { activeSprint, pointsText } from '../../scrum/stories';
import { labelOfValue } from '../kanban/logic';
import { PersonChip } from '../kanban/PersonChip';
import { runningBurndown, BurndownChart } from './Burndown';
import type { ScrumCtx } from './context';
import { askConfirm, showNotice } from './Dialogs';
import { KeyTag } from './StoryBits';
import { change, clock } from './useScrum';

export const LANES: readonly [Lane, string][] = [
  ['todo', 'To do'],
  ['doing', 'In progress'],
  ['review', 'In review / test'],
  ['done', 'Done'],
];

const firstOfType = (columns: Column[], type: string) =>
  columns.filter((c) => c.type === type).sort((a, b) => a.pos - b.pos)[0];

/** The text of an item's status: its label's name, or the stored value as text. */
function statusText(col: Column | undefined, value: unknown): string {
  if (!col || value === null || value === undefined) return '';
  const label = labelOfValue(col, value) as { label?: unknown; text?: unknown } | undefined;
  if (label) return String(label.label ?? label.text ?? '');
  return typeof value === 'string' ? value : JSON.stringify(value);
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

async function quickStart(ctx: ScrumCtx): Promise<void> {
  const { doc } = ctx;
  const candidates = ctx.stories.filter((i) => ctx.story(i.id).sprintId === null);
  if (candidates.length === 0) {
    await showNotice(
      'Nothing to commit',
      'Every item in this project is already done or already in a sprint. Add some items, then start a sprint.',
    );
    return;
  }
  const n = doc.sprints.length + 1;
  const k = candidates.length;
  const unpointed = candidates.filter((i) => ctx.story(i.id).points === null).length;
  const bullets = unpointed
    ? [
        unpointed === 1
          ? '1 item has no story points yet and will count as zero until you estimate it. Click a card to add points.'
          : `${unpointed} items have no story points yet and will count as zero until you estimate them. Click a card to add points.`,
      ]
    : [];
  const ok = await askConfirm(
    `Start Sprint ${n}?`,
    `${k} ${plural(k, 'item', 'items')} will be committed to a two-week sprint (10 working days). Each card starts in the lane that matches its current Status.`,
    { bullets, confirm: 'Start sprint' },
  );
  if (!ok) return;
  const store = useBoard.getState();
  const status = store.bundle ? firstOfType(store.bundle.columns, 'status') : undefined;
  change(ctx.boardId, {
    type: 'quickStartSprint',
    id: makeScrumId('sp'),
    name: `Sprint ${n}`,
    at: clock(),
    items: candidates.map((i) => ({
      itemId: i.id,
      lane: laneForStatus(statusText(status, status ? store.cell(i.id, status.id) : null)),
    })),
  });
}

function Avatars({ itemId, people }: { itemId: string; people: Column | undefined }) {
  const bundle = useBoard((s) => s.bundle);
  if (!people || !bundle) return null;
  const v = useBoard.getState().cell(itemId, people.id) as { ids?: unknown } | null;
  const ids = Array.isArray(v?.ids) ? (v.ids as unknown[]).slice(0, 3) : [];
  return (
    <span className="scrum-avatars">
      {ids.map((id) => {
        const p = bundle.people.find((x) => x.id === id);
        return p ? <PersonChip key={String(id)} person={p} /> : null;
      })}
    </span>
  );
}

function SidePanel({ ctx, sprint }: { ctx: ScrumCtx; sprint: Sprint }) {
  const bd = runningBurndown(ctx);
  const w = workingDays(sprint);
  return (
    <aside className="scrum-side scrum-panel">
      <h3>Burndown</h3>
      <p className="scrum-sub">
        {bd && (bd.committed > 0 || bd.remaining > 0)
          ? `${bd.remaining} of ${bd.committed} points left`
          : 'No data yet'}
      </p>
      {bd ? <BurndownChart bd={bd} small /> : null}
      <div className="scrum-side-days">
        <span>Day 1</span>
        <span>Day {w}</span>
      </div>
      <button type="button" className="btn" onClick={() => ctx.goTab('burndown')}>
        Full burndown
      </button>
    </aside>
  );
}

export function SprintBoardTab({ ctx }: { ctx: ScrumCtx }) {
  const { doc } = ctx;
  const bundle = useBoard((s) => s.bundle);
  const [dragId, setDragId] = useState<string | null>(null);
  const [over, setOver] = useState<string | null>(null);
  const sprint = activeSprint(doc);

  if (!sprint) {
    return (
      <div className="empty-state scrum-none">
        <h2>No sprint is running</h2>
        <p>
          Plan a sprint, pull in refined stories and start it. The board, burndown and velocity all
          key off the commitment taken at that moment.
        </p>
        <div className="ui-row scrum-row">
          <button type="button" className="btn btn-primary" onClick={() => void quickStart(ctx)}>
            Start a sprint with this project&apos;s items
          </button>
          <button type="button" className="btn" onClick={() => ctx.goTab('sprints')}>
            Plan a sprint step by step
          </button>
        </div>
      </div>
    );
  }

  const people = bundle ? firstOfType(bundle.columns, 'people') : undefined;
  const mine = ctx.stories.filter((i) => ctx.story(i.id).sprintId === sprint.id);
  const inLane = (lane: Lane) => mine.filter((i) => ctx.story(i.id).state === lane);
  const goalIds = new Set(sprint.goals.map((g) => g.id));
  const noGoal = mine.filter((i) => {
    const g = ctx.story(i.id).goalId;
    return g === null || !goalIds.has(g);
  });
  const swimlanes = sprint.goals.map((g) => ({
    id: g.id,
    name: g.name,
    color: g.color,
    ids: mine.filter((i) => ctx.story(i.id).goalId === g.id).map((i) => i.id),
    goal: true,
  }));
  if (noGoal.length > 0 || swimlanes.length === 0) {
    swimlanes.push({
      id: '',
      name: 'No sprint goal',
      color: 'var(--text-3)',
      ids: noGoal.map((i) => i.id),
      goal: false,
    });
  }
  const w = workingDays(sprint);

  const drop = (lane: Lane) => {
    const id = dragId;
    setDragId(null);
    setOver(null);
    if (!id) return;
    const s = ctx.story(id);
    if (s.state === lane || laneLocked(sprint, lane, inLane(lane).length)) return;
    change(ctx.boardId, { type: 'moveStory', itemId: id, lane, at: clock() });
  };

  return (
    <div className="scrum-board-wrap">
      <div className="scrum-board">
        <p className="scrum-board-head">
          <strong>{sprint.name}</strong>
          {sprint.goal ? `\u00a0· Goal: ${sprint.goal}` : ''}
          {` · ${w} working days`}
        </p>
        <div className="scrum-lane-heads">
          {LANES.map(([lane, label]) => {
            const st = wipStatus(sprint, lane, inLane(lane).length);
            return (
              <div
                key={lane}
                className={
                  st.over
                    ? 'scrum-lane-head over'
                    : st.at
                      ? 'scrum-lane-head at'
                      : 'scrum-lane-head'
                }
                data-lane-head={lane}
              >
                <strong>{label}</strong>{' '}
                <span className="scrum-count">
                  {st.count}
                  {st.limit ? ` / ${st.limit}` : ''}
                </span>
                {st.over ? <span className="scrum-wip-note">WIP limit exceeded</span> : null}
                {st.at ? <span className="scrum-wip-note">At WIP limit</span> : null}
              </div>
            );
          })}
        </div>
        {swimlanes.map((sl) => {
          const pts = sl.ids.reduce((n, id) => n + (ctx.story(id).points ?? 0), 0);
          return (
            <div key={sl.id || 'none'} className="scrum-swimlane" data-swimlane={sl.name}>
              {sl.goal || swimlanes.length > 1 ? (
                <div className="scrum-swim-head" style={{ borderLeftColor: sl.color }}>
                  <strong>{sl.name}</strong>{' '}
                  <span className="scrum-sub">
                    {sl.ids.length} {plural(sl.ids.length, 'story', 'stories')} · {pts} pts
                  </span>
                </div>
              ) : null}
              <div className="scrum-lanes">
                {LANES.map(([lane]) => {
                  const cellKey = `${sl.id}/${lane}`;
                  const st = wipStatus(sprint, lane, inLane(lane).length);
                  return (
                    <div
                      key={lane}
                      className={
                        'scrum-lane' +
                        (st.over ? ' over' : st.at ? ' at' : '') +
                        (over === cellKey ? ' drop-over' : '')
                      }
                      data-lane={lane}
                      onDragOver={(e) => {
                        if (!dragId) return;
                        e.preventDefault();
                        if (over !== cellKey) setOver(cellKey);
                      }}
                      onDragLeave={(e) => {
                        if (!e.currentTarget.contains(e.relatedTarget as Node | null))
                          setOver(null);
                      }}
                      onDrop={(e) => {
                        e.preventDefault();
                        drop(lane);
                      }}
                    >
                      {sl.ids
                        .filter((id) => ctx.story(id).state === lane)
                        .map((id) => {
                          const s = ctx.story(id);
                          const met = s.criteria.filter((c) => c.met).length;
                          return (
                            <div
                              key={id}
                              className="scrum-card"
                              data-item-id={id}
                              draggable
                              style={{ borderLeftColor: sl.color }}
                              onDragStart={(e) => {
                                e.dataTransfer.setData('text/plain', id);
                                e.dataTransfer.effectAllowed = 'move';
                                setDragId(id);
                              }}
                              onDragEnd={() => {
                                setDragId(null);
                                setOver(null);
                              }}
                              onClick={() => ctx.openStory(id)}
                            >
                              <div className="scrum-card-top">
                                <KeyTag prefix={ctx.prefix} doc={doc} itemId={id} />
                                <span className="scrum-pts">{pointsText(s.points)}</span>
                              </div>
                              <div className="scrum-card-name">{ctx.items.get(id)?.name}</div>
                              <div className="scrum-card-meta">
                                {s.blocked ? <span className="scrum-blocked">Blocked</span> : null}
                                <Avatars itemId={id} people={people} />
                                {s.criteria.length ? (
                                  <span className="scrum-crit" title="Acceptance criteria met">
                                    {met}/{s.criteria.length}
                                  </span>
                                ) : null}
                              </div>
                            </div>
                          );
                        })}
                    </div>
                  );
                })}
              </div>
            </div>
          );
        })}
        <p className="scrum-note">
          Cards move by drag. A column at its WIP limit refuses new work but never blocks work
          leaving it — that is how a breached column gets cleared.
        </p>
      </div>
      <SidePanel ctx={ctx} sprint={sprint} />
    </div>
  );
}
