// The rows of My work: the user's open tasks and items, their statuses and their groups.
import type { Task } from '../../team-server/bulletinRecords';
import type { MyWorkItem } from '../home/mywork';

export interface StatusLabel {
  id: number | string;
  text: string;
  color: string;
}

export const TASK_STATUSES: readonly StatusLabel[] = [
  { id: 'open', text: 'Not started', color: '#5B6B78' },
  { id: 'working', text: 'Working on it', color: '#B45309' },
  { id: 'review', text: 'In review', color: '#6D4AD6' },
  { id: 'stuck', text: 'Stuck', color: '#C0262D' },
  { id: 'done', text: 'Done', color: '#177A45' },
];

export function taskStatus(status: string): StatusLabel {
  const key = status === 'todo' ? 'open' : status;
  return TASK_STATUSES.find((s) => s.id === key) ?? (TASK_STATUSES[0] as StatusLabel);
}

export type WorkRow =
  | { kind: 'task'; key: string; title: string; due: number | null; task: Task }
  | { kind: 'item'; key: string; title: string; due: number | null; entry: MyWorkItem };

export function workRows(tasks: Task[], me: string, items: readonly MyWorkItem[]): WorkRow[] {
  const rows: WorkRow[] = [];
  for (const t of tasks) {
    if (t.assignee_id === me && t.status !== 'done' && t.completed_at === null)
      rows.push({ kind: 'task', key: 't' + t.id, title: t.title, due: t.due_at, task: t });
  }
  for (const e of items) {
    if (!e.done)
      rows.push({ kind: 'item', key: 'i' + e.item.id, title: e.item.name, due: e.due, entry: e });
  }
  return rows;
}

export const WORK_GROUPS = [
  { key: 'overdue', label: 'Overdue', color: '#C0262D' },
  { key: 'week', label: 'This week', color: '#B45309' },
  { key: 'later', label: 'Later', color: '#6D4AD6' },
] as const;

export function groupOf(due: number | null, now: number): 'overdue' | 'week' | 'later' {
  const today = new Date(now);
  today.setHours(0, 0, 0, 0);
  const start = today.getTime();
  if (due === null) return 'later';
  if (due < start) return 'overdue';
  if (due < start + 604800000) return 'week';
  return 'later';
}
