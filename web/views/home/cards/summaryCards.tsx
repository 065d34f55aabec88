// The cards that sum up items across the projects in scope: greeting, key numbers, projects,
// splits, lists and totals.
import { useState } from 'react';
import { coverBackground, getCover } from '../../../board/covers';
import { formatDate } from '../../../board/cells';
import { DAY_MS } from '../../../board/types';
import { Icon } from '../../../ui/Icon';
import { ALL_SCOPE } from '../grid/layout';
import { UNKNOWN_PERSON, updatedMs, type ItemRef, type ProjectStats } from '../stats';
import type { CardContext } from './extra';
import {
  Bars,
  dateOf,
  Empty,
  goTo,
  ItemList,
  longDay,
  openItem,
  openProject,
  plural,
  Ring,
  safeColour,
} from './parts';
import { DialogFrame } from '../../../ui/DialogFrame';
import { initials } from '../../dashboard/figures';

export const LIST_LIMIT = 500;

export function greetingFor(t: number): string {
  const h = new Date(t).getHours();
  return h < 12 ? 'Good morning' : h < 18 ? 'Good afternoon' : 'Good evening';
}

export function newTask(): void {
  try {
    sessionStorage.setItem('velora.newTask', '1');
  } catch {
    // the tasks page opens without the new-task form
  }
  goTo('tasks');
}

export const newProject = () => window.dispatchEvent(new CustomEvent('velora:new-project'));

export function GreetCard({ ctx }: { ctx: CardContext }) {
  const s = ctx.summary;
  const due = s.dueSoon.length;
  const projects = new Set(s.dueSoon.map((r) => r.board.id)).size;
  const greeting = ctx.greeting ?? { text: greetingFor(ctx.now), name: '' };
  return (
    <div className="hc-greet">
      <div className="hc-greet-text">
        <p className="hc-dim">Welcome back · {longDay(ctx.now)}</p>
        <h2 className="hc-greet-title">
          {greeting.text}
          {greeting.name ? `, ${greeting.name}` : ''}
        </h2>
        <p>
          You have {plural(due, 'item')} due this week across {plural(projects, 'project')}, and{' '}
          {s.overdue.length} overdue.
          {s.overdue[0] ? ` ${s.overdue[0].item.name} is the one to watch.` : ''}
          {greeting.myOverdue
            ? ` ${greeting.myOverdue} of your open tasks ${greeting.myOverdue === 1 ? 'is' : 'are'} also past due.`
            : ''}
        </p>
        <div className="hc-buttons">
          <button type="button" className="btn" onClick={() => goTo('mywork')}>
            Open my work
          </button>
          <button type="button" className="btn" onClick={newTask}>
            New task
          </button>
          <button type="button" className="btn btn-primary" onClick={newProject}>
            New project
          </button>
        </div>
      </div>
      {s.weekDue === 0 ? (
        <Ring pct={0} label="due this week" figure="None" />
      ) : (
        <Ring pct={s.weekPct} label="this week" />
      )}
    </div>
  );
}

function ListDialog({
  title,
  refs,
  onClose,
}: {
  title: string;
  refs: readonly ItemRef[];
  onClose: () => void;
}) {
  return (
    <DialogFrame
      className="hc-list-dialog"
      label={title}
      title={title}
      closeMark={<Icon name="close" />}
      onClose={onClose}
    >
      <ItemList refs={refs} limit={LIST_LIMIT} meta={dateOf} empty="Nothing here." />
    </DialogFrame>
  );
}

export function KpisCard({ ctx }: { ctx: CardContext }) {
  const s = ctx.summary;
  const [open, setOpen] = useState<string | null>(null);
  const tiles: [string, readonly ItemRef[], string][] = [
    ['Open items', s.openItems, ''],
    ['Due this week', s.dueSoon, ''],
    ['Overdue', s.overdue, s.overdue.length > 0 ? ' bad' : ''],
    ['Done this month', s.doneMonthItems, ' good'],
  ];
  const shown = tiles.find(([t]) => t === open);
  return (
    <div className="hc-kpis">
      {tiles.map(([title, refs, tone]) => (
        <button
          key={title}
          type="button"
          className={`hc-kpi${tone}`}
          data-kpi={title}
          onClick={() => setOpen(title)}
        >
          <span className="hc-kpi-value">{refs.length}</span>
          <span className="hc-kpi-label">{title}</span>
        </button>
      ))}
      {shown ? <ListDialog title={shown[0]} refs={shown[1]} onClose={() => setOpen(null)} /> : null}
    </div>
  );
}

export function ProjectsCard({ ctx }: { ctx: CardContext }) {
  if (ctx.scope !== ALL_SCOPE) return null;
  return (
    <div className="hc-projects">
      {ctx.summary.projects.map((p) => (
        <ProjectTile key={p.board.id} p={p} />
      ))}
    </div>
  );
}

function ProjectTile({ p }: { p: ProjectStats }) {
  const colour = safeColour(p.board.color, '#5B54C9');
  const people = Object.keys(p.perPerson).slice(0, 5);
  return (
    <button
      type="button"
      className="hc-project"
      data-project={p.board.id}
      onClick={() => openProject(p.board.id)}
    >
      <span
        className="hc-project-cover"
        style={coverBackground(
          getCover(p.board.id),
          `linear-gradient(135deg, ${colour}, ${colour}66)`,
        )}
      />
      <span className="hc-project-name">{p.board.name}</span>
      {p.board.description ? <span className="hc-project-desc">{p.board.description}</span> : null}
      <span className="hc-bar">
        <span className="hc-bar-fill" style={{ width: `${Math.max(2, p.pct)}%` }} />
      </span>
      <span className="hc-project-foot">
        <span className="hc-people">
          {people.map((n) => (
            <span key={n} className="hc-initials" title={n}>
              {n === UNKNOWN_PERSON ? '?' : initials(n)}
            </span>
          ))}
        </span>
        <span>{p.pct}% done</span>
      </span>
    </button>
  );
}

export function StatusCard({ ctx }: { ctx: CardContext }) {
  const s = ctx.summary;
  if (s.status.length === 0) return null;
  return (
    <>
      <p className="hc-dim">{plural(s.total, 'item')}</p>
      <Bars
        max={s.total}
        rows={s.status.map((x) => ({
          key: x.key,
          label: x.key,
          value: x.count,
          color: safeColour(x.color),
        }))}
      />
    </>
  );
}

export function PriorityCard({ ctx }: { ctx: CardContext }) {
  const list = ctx.summary.priority;
  if (list.length === 0) return <Empty text="No priority column on these projects" />;
  return (
    <>
      <p className="hc-dim">Open items only</p>
      <Bars
        max={list[0].count}
        rows={list.map((x) => ({
          key: x.key,
          label: x.key,
          value: x.count,
          color: safeColour(x.color),
        }))}
      />
    </>
  );
}

export function ProgressCard({ ctx }: { ctx: CardContext }) {
  return (
    <>
      <p className="hc-dim">Progress by project</p>
      <Bars
        max={100}
        rows={ctx.summary.projects.map((p) => ({
          key: p.board.id,
          label: p.board.name,
          value: p.pct,
          text: `${p.pct}%`,
          color: safeColour(p.board.color, undefined),
        }))}
      />
    </>
  );
}

export function NextDueCard({ ctx }: { ctx: CardContext }) {
  const next = ctx.summary.nextDue;
  if (!next) return <Empty text="No dates ahead of today" />;
  const days = Math.ceil((next.at - ctx.now) / DAY_MS);
  return (
    <button type="button" className="hc-next" onClick={() => openItem(next.board.id, next.item.id)}>
      <span className="hc-next-date">{formatDate(next.at)}</span>
      <span>in {plural(Math.max(0, days), 'day')}</span>
      <span className="hc-dim">
        {next.item.name} · {next.board.name}
      </span>
    </button>
  );
}

export function WorkloadCard({ ctx }: { ctx: CardContext }) {
  const people = ctx.summary.people;
  if (people.length === 0) return <Empty text="No one assigned yet" />;
  return (
    <>
      <p className="hc-dim">Open items per person</p>
      <Bars
        max={people[0].count}
        rows={people.map((x) => ({ key: x.key, label: x.key, value: x.count }))}
      />
    </>
  );
}

export function VelocityCard({ ctx }: { ctx: CardContext }) {
  return (
    <div className="hc-velocity">
      <div>
        <b>{ctx.summary.done7}</b>
        <span className="hc-dim">last 7 days</span>
      </div>
      <div>
        <b>{ctx.summary.done30}</b>
        <span className="hc-dim">last 30 days</span>
      </div>
    </div>
  );
}

export function StaleCard({ ctx }: { ctx: CardContext }) {
  return (
    <>
      <p className="hc-dim">Untouched for 14 days</p>
      <ItemList
        refs={ctx.summary.stale}
        limit={10}
        meta={(r) => formatDate(updatedMs(r.item.updated_at))}
        empty="Everything is moving"
      />
    </>
  );
}

export function NumbersCard({ ctx }: { ctx: CardContext }) {
  const nums = ctx.summary.nums;
  if (nums.length === 0) return <Empty text="No number columns" />;
  return (
    <>
      <p className="hc-dim">Number totals</p>
      <ul className="hc-totals">
        {nums.map((n) => (
          <li key={n.title}>
            <span>{n.title}</span>
            <b>
              {n.sum.toLocaleString(undefined, { maximumFractionDigits: 2 })}
              {n.unit ? ` ${n.unit}` : ''}
            </b>
          </li>
        ))}
      </ul>
    </>
  );
}

export function GroupsCard({ ctx }: { ctx: CardContext }) {
  const all = ctx.scope === ALL_SCOPE;
  const rows = ctx.summary.projects.flatMap((p) =>
    p.groups.map((g, i) => ({ p, g, key: `${p.board.id}:${i}` })),
  );
  return (
    <ul className="hc-totals">
      {rows.map(({ p, g, key }) => (
        <li key={key}>
          <span>
            <span className="hc-dot" style={{ background: safeColour(g.color) }} />
            {g.title}
            {all ? <span className="hc-dim"> · {p.board.name}</span> : null}
          </span>
          <b>{g.count}</b>
        </li>
      ))}
    </ul>
  );
}

export const overdueCard = (ctx: CardContext) => (
  <ItemList refs={ctx.summary.overdue} limit={10} meta={dateOf} empty="Nothing overdue 🎉" />
);

export const dueSoonCard = (ctx: CardContext) => (
  <ItemList
    refs={ctx.summary.dueSoon}
    limit={7}
    meta={dateOf}
    showProject={false}
    empty="Nothing due this week."
  />
);

export const blockedCard = (ctx: CardContext) => (
  <ItemList
    refs={ctx.summary.blocked}
    limit={10}
    meta={(r) => r.label ?? ''}
    empty="Nothing is blocked"
  />
);

export const unassignedCard = (ctx: CardContext) => (
  <ItemList refs={ctx.summary.unassigned} limit={10} empty="Everything open has an owner" />
);

export const recentCard = (ctx: CardContext) => (
  <ItemList
    refs={ctx.summary.recent}
    limit={12}
    meta={(r) => formatDate(r.at)}
    empty="No activity yet"
  />
);
