// What the bulletin pages compute from their lists: due labels, kinds, orders and filters.

import type { Announcement, Task } from '../../team-server/bulletinRecords';
import { is_done } from '../../team-server/bulletinRecords';

const DAY_MS = 86400000;

function dayStart(ms: number): number {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

// One formatter for every row: building one per call dominates long lists.
const SHORT_DAY = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short' });
export const shortDay = (ms: number) => SHORT_DAY.format(ms);

export function dueLabel(due: number | null, now = Date.now()): string {
  if (due === null) return 'No date';
  const days = Math.round((dayStart(due) - dayStart(now)) / DAY_MS);
  if (days < 0) return 'Overdue · ' + shortDay(due);
  if (days === 0) return 'Today';
  if (days === 1) return 'Tomorrow';
  return shortDay(due);
}

export interface Kind {
  key: string;
  icon: string;
  label: string;
  color: string;
}

export const KINDS: readonly Kind[] = [
  { key: 'event', icon: '📅', label: 'Event', color: '#6366F1' },
  { key: 'template', icon: '📄', label: 'Template update', color: '#0EA5E9' },
  { key: 'policy', icon: '📋', label: 'Policy', color: '#B45309' },
  { key: 'notice', icon: '📢', label: 'Notice', color: '#64748B' },
  { key: 'celebration', icon: '🎉', label: 'Celebration', color: '#177A45' },
];

export function kindOf(key: string): Kind {
  return KINDS.find((k) => k.key === key) ?? (KINDS[3] as Kind);
}

export type AnnouncementFilter = 'all' | 'unread' | 'ack' | `kind:${string}`;

export function announcementsShown(list: Announcement[], filter: AnnouncementFilter) {
  const keep = (a: Announcement) => {
    if (filter === 'unread') return !a.read;
    if (filter === 'ack') return a.ack_required && !a.acked;
    if (filter.startsWith('kind:')) return a.kind === filter.slice(5);
    return true;
  };
  return list
    .filter(keep)
    .sort((a, b) => Number(b.pinned) - Number(a.pinned) || b.created_at - a.created_at);
}

export type TaskFilter = 'mine' | 'sent' | 'all';

export function taskFilterOf(v: string | null): TaskFilter {
  return v === 'sent' || v === 'all' ? v : 'mine';
}

const mine = (t: Task, me: string) => !is_done(t) && t.assignee_id === me;
const sent = (t: Task, me: string) => !is_done(t) && t.creator_id === me && t.assignee_id !== me;

export function taskCounts(tasks: Task[], me: string) {
  return {
    mine: tasks.filter((t) => mine(t, me)).length,
    sent: tasks.filter((t) => sent(t, me)).length,
    all: tasks.length,
    done: tasks.filter(is_done).length,
  };
}

const byDue = (a: Task, b: Task) =>
  (a.due_at ?? Number.POSITIVE_INFINITY) - (b.due_at ?? Number.POSITIVE_INFINITY);

export function tasksShown(tasks: Task[], me: string, filter: TaskFilter, completed: boolean) {
  if (completed)
    return tasks.filter(is_done).sort((a, b) => (b.completed_at ?? 0) - (a.completed_at ?? 0));
  if (filter === 'all')
    return tasks.slice().sort((a, b) => Number(is_done(a)) - Number(is_done(b)) || byDue(a, b));
  const keep = filter === 'mine' ? mine : sent;
  return tasks.filter((t) => keep(t, me)).sort(byDue);
}

/** The user's open tasks assigned to them, by due date, at most `limit`. */
export function myOpenTasks(tasks: Task[], me: string, limit = Infinity): Task[] {
  return tasks
    .filter((t) => mine(t, me))
    .sort(byDue)
    .slice(0, limit);
}

export const PALETTE = [
  '#56C271',
  '#A78BFA',
  '#FBBF24',
  '#22D3EE',
  '#F472B6',
  '#60A5FA',
  '#A3E635',
  '#FB923C',
] as const;

export function paletteColor(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (h * 31 + text.charCodeAt(i)) | 0;
  return PALETTE[Math.abs(h) % PALETTE.length] as string;
}

export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  return words
    .slice(0, 2)
    .map((w) => w.charAt(0).toUpperCase())
    .join('');
}

export const PRIORITY_PILL: Record<string, { label: string; color: string }> = {
  critical: { label: 'Critical', color: '#9F1239' },
  high: { label: 'High', color: '#C2410C' },
  medium: { label: 'Medium', color: '#1D4ED8' },
  low: { label: 'Low', color: '#475569' },
};

/** A due date picked as a day is stored as that day at 17:00 local time. */
export function dueFromDay(day: string): number | null {
  if (!day) return null;
  const [y, m, d] = day.split('-').map(Number);
  if (!y || !m || !d) return null;
  return new Date(y, m - 1, d, 17, 0, 0, 0).getTime();
}
