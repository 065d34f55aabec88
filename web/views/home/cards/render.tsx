// Which card draws which key. Cards another module registers come first; a key with neither
// draws nothing.
import type { ReactNode } from 'react';
import { ALL_SCOPE } from '../grid/layout';
import { startOfToday } from '../stats';
import { extraCard, type CardContext } from './extra';
import { teamCalendar } from '../teamTasks';
import { goTo, openItem } from './parts';
import { BaselineCard, DatesCard, EvmCard, HealthCard, msCard, RaidCard } from './insightCards';
import {
  activityCard,
  CalendarCard,
  type CalendarEntry,
  MyTasksCard,
  NotesCard,
  openTask,
  QuickNoteCard,
  RemindersCard,
  sentCard,
} from './personalCards';
import {
  blockedCard,
  dueSoonCard,
  GreetCard,
  GroupsCard,
  KpisCard,
  NextDueCard,
  NumbersCard,
  overdueCard,
  PriorityCard,
  ProgressCard,
  ProjectsCard,
  recentCard,
  StaleCard,
  StatusCard,
  unassignedCard,
  VelocityCard,
  WorkloadCard,
} from './summaryCards';

const OWN: Record<string, (ctx: CardContext) => ReactNode | null> = {
  greet: (ctx) => <GreetCard ctx={ctx} />,
  kpis: (ctx) => <KpisCard ctx={ctx} />,
  // All-projects scope only: on a programme dashboard it would be an empty frame.
  projects: (ctx) =>
    ctx.scope === ALL_SCOPE && ctx.summary.projects.length > 0 ? <ProjectsCard ctx={ctx} /> : null,
  mytasks: (ctx) => <MyTasksCard ctx={ctx} />,
  status: (ctx) => (ctx.summary.status.length > 0 ? <StatusCard ctx={ctx} /> : null),
  priority: (ctx) => <PriorityCard ctx={ctx} />,
  progress: (ctx) => <ProgressCard ctx={ctx} />,
  overdue: overdueCard,
  dueSoon: dueSoonCard,
  nextDue: (ctx) => <NextDueCard ctx={ctx} />,
  blocked: blockedCard,
  workload: (ctx) => <WorkloadCard ctx={ctx} />,
  velocity: (ctx) => <VelocityCard ctx={ctx} />,
  unassigned: unassignedCard,
  stale: (ctx) => <StaleCard ctx={ctx} />,
  budget: (ctx) => <NumbersCard ctx={ctx} />,
  groups: (ctx) => <GroupsCard ctx={ctx} />,
  recent: recentCard,
  health: (ctx) => <HealthCard ctx={ctx} />,
  evm: (ctx) => <EvmCard ctx={ctx} />,
  dates: (ctx) => <DatesCard ctx={ctx} />,
  raid: (ctx) => <RaidCard ctx={ctx} />,
  baseline: (ctx) => <BaselineCard ctx={ctx} />,
  cal: (ctx) => <CalendarCard ctx={ctx} entries={calendarEntries(ctx)} />,
  notes: () => <NotesCard />,
  rem: () => <RemindersCard />,
  ms: msCard,
  act: activityCard,
  qnote: () => <QuickNoteCard />,
  sent: sentCard,
};

/** The user's dated items, tasks and the company's events on the calendar, late when past due
 * and not done. */
export function calendarEntries(ctx: CardContext): CalendarEntry[] {
  const today = startOfToday(ctx.now);
  const team: CalendarEntry[] = ctx.team
    ? teamCalendar(ctx.team, ctx.now).map((d) => {
        const task = d.task;
        return {
          at: d.at,
          mark: d.mark,
          text: d.text,
          late: d.late,
          open: task ? () => openTask(task) : () => goTo('announcements'),
        };
      })
    : [];
  const items = ctx.myWork.flatMap((w) =>
    w.due === null
      ? []
      : [
          {
            at: w.due,
            mark: '◆' as const,
            text: `${w.item.name} · ${w.boardName}`,
            late: !w.done && w.due < today,
            open: () => openItem(w.boardId, w.item.id),
          },
        ],
  );
  return [...items, ...team];
}

export function renderCard(key: string, ctx: CardContext): ReactNode | null {
  const other = extraCard(key);
  if (other) return other(ctx);
  const own = OWN[key];
  return own ? own(ctx) : null;
}
