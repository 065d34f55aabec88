// What Home's task and announcement cards read from the user's team-server tasks and the
// company's announcements: the recent task events, the tasks the user sent, the greeting's
// counts and the calendar's dated entries.
import { is_done, type Announcement, type Task } from '../../team-server/bulletinRecords';
import { startOfToday } from './stats';

/** Signed in, the bulletin lists Home's cards read; absent in local mode. */
export interface HomeTeam {
  me: string;
  tasks: readonly Task[];
  announcements: readonly Announcement[];
}

export interface TaskEvent {
  kind: 'sent' | 'completed' | 'updated';
  at: number;
  task: Task;
}

/** The latest events of the tasks: each was sent, some completed, some updated since. */
export function taskActivity(tasks: readonly Task[], limit = 8): TaskEvent[] {
  const out: TaskEvent[] = [];
  for (const task of tasks) {
    if (task.created_at > 0) out.push({ kind: 'sent', at: task.created_at, task });
    const completed = is_done(task) && task.completed_at !== null ? task.completed_at : null;
    if (completed !== null) out.push({ kind: 'completed', at: completed, task });
    if (
      task.update_count > 0 &&
      task.updated_at > task.created_at &&
      task.updated_at !== completed
    ) {
      out.push({ kind: 'updated', at: task.updated_at, task });
    }
  }
  return out.sort((a, b) => b.at - a.at).slice(0, limit);
}

const byDue = (a: Task, b: Task) =>
  (a.due_at ?? Number.POSITIVE_INFINITY) - (b.due_at ?? Number.POSITIVE_INFINITY);

/** The tasks the user created for someone else: open ones first, each part by due date. */
export function sentTasks(tasks: readonly Task[], me: string, limit = 8): Task[] {
  const sent = tasks.filter((t) => t.creator_id === me && t.assignee_id !== me);
  const open = sent.filter((t) => !is_done(t)).sort(byDue);
  const done = sent.filter((t) => is_done(t)).sort(byDue);
  return [...open, ...done].slice(0, limit);
}

/** The greeting's counts: the user's open tasks and those of them due before today. */
export function myTaskCounts(
  tasks: readonly Task[],
  me: string,
  now: number,
): { myOpen: number; myOverdue: number } {
  const open = tasks.filter((t) => t.assignee_id === me && !is_done(t));
  const today = startOfToday(now);
  return {
    myOpen: open.length,
    myOverdue: open.filter((t) => t.due_at !== null && t.due_at < today).length,
  };
}

export interface TeamDay {
  at: number;
  mark: '☑' | '📅';
  text: string;
  late: boolean;
  /** The task to open; none for an announcement's event. */
  task: Task | null;
}

/** The user's dated tasks and the announcements' events, for the calendar card. */
export function teamCalendar(team: HomeTeam, now: number): TeamDay[] {
  const today = startOfToday(now);
  const tasks: TeamDay[] = team.tasks
    .filter((t) => t.assignee_id === team.me && t.due_at !== null)
    .map((t) => ({
      at: t.due_at as number,
      mark: '☑',
      text: t.title,
      late: !is_done(t) && (t.due_at as number) < today,
      task: t,
    }));
  const events: TeamDay[] = team.announcements
    .filter((a) => a.event_at !== null)
    .map((a) => ({ at: a.event_at as number, mark: '📅', text: a.title, late: false, task: null }));
  return [...tasks, ...events];
}
