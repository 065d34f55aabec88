// Announcements, tasks and task updates as the bulletin pages use them, whatever shape the team
// server or the local store hands over.

import { stored_user } from './serverUser';

export type Priority = 'low' | 'medium' | 'high' | 'critical';
export type TaskStatus = 'open' | 'todo' | 'working' | 'review' | 'stuck' | 'done';

export interface Announcement {
  id: string;
  title: string;
  body: string;
  kind: string;
  event_at: number | null;
  pinned: boolean;
  ack_required: boolean;
  show_banner: boolean;
  created_at: number;
  updated_at: number;
  author_id: string;
  author_name: string;
  read: boolean;
  acked: boolean;
  ack_count: number;
}

export interface TaskUpdate {
  id: string;
  author_id: string;
  author_name: string;
  body: string;
  created_at: number;
}

export interface Task {
  id: string;
  creator_id: string;
  creator_name: string;
  assignee_id: string;
  assignee_name: string;
  title: string;
  body: string;
  priority: Priority;
  due_at: number | null;
  board_id: string | null;
  item_id: string | null;
  link_label: string;
  status: TaskStatus;
  completed_at: number | null;
  update_count: number;
  created_at: number;
  updated_at: number;
  /** Local store only: the task keeps its own updates. */
  updates?: TaskUpdate[];
}

export interface Me {
  id: string;
  name: string;
}

type Raw = Record<string, unknown>;
const rec = (v: unknown): Raw => (v && typeof v === 'object' ? (v as Raw) : {});
const str = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
const strOrNull = (v: unknown): string | null =>
  v === null || v === undefined || v === '' ? null : String(v);

/** Server times below 10^12 are seconds. */
export function server_time(v: unknown): number | null {
  if (v === null || v === undefined || v === '') return null;
  const n = Number(v);
  if (!Number.isFinite(n)) return null;
  return n < 1e12 ? n * 1000 : n;
}

export function normalise_priority(v: unknown): Priority {
  const p = str(v).toLowerCase();
  if (p === 'crit' || p === 'critical') return 'critical';
  if (p === 'low' || p === 'high') return p;
  return 'medium';
}

const STATUSES: readonly TaskStatus[] = ['open', 'todo', 'working', 'review', 'stuck', 'done'];

export function normalise_announcement(raw: unknown): Announcement {
  const r = rec(raw);
  return {
    id: str(r.id),
    title: str(r.title),
    body: str(r.body),
    kind: str(r.kind) || 'notice',
    event_at: server_time(r.event_at),
    pinned: Boolean(r.pinned),
    ack_required: Boolean(r.ack_required),
    show_banner: Boolean(r.show_banner),
    created_at: server_time(r.created_at) ?? 0,
    updated_at: server_time(r.updated_at) ?? 0,
    author_id: str(r.author_id),
    author_name: str(r.author_name),
    read: Boolean(r.read),
    acked: Boolean(r.acked),
    ack_count: Number(r.ack_count) || 0,
  };
}

export function normalise_update(raw: unknown): TaskUpdate {
  const r = rec(raw);
  return {
    id: str(r.id),
    author_id: str(r.author_id),
    author_name: str(r.author_name),
    body: str(r.body),
    created_at: server_time(r.created_at) ?? 0,
  };
}

export function normalise_task(raw: unknown): Task {
  const r = rec(raw);
  const status = str(r.status) as TaskStatus;
  const task: Task = {
    id: str(r.id),
    creator_id: str(r.creator_id),
    creator_name: str(r.creator_name),
    assignee_id: str(r.assignee_id),
    assignee_name: str(r.assignee_name),
    title: str(r.title),
    body: str(r.body),
    priority: normalise_priority(r.priority),
    due_at: server_time(r.due_at),
    board_id: strOrNull(r.board_id),
    item_id: strOrNull(r.item_id),
    link_label: str(r.link_label),
    status: STATUSES.includes(status) ? status : 'open',
    completed_at: server_time(r.completed_at),
    update_count: Number(r.update_count) || 0,
    created_at: server_time(r.created_at) ?? 0,
    updated_at: server_time(r.updated_at) ?? 0,
  };
  if (Array.isArray(r.updates)) task.updates = r.updates.map(normalise_update);
  return task;
}

export function is_done(t: Pick<Task, 'status' | 'completed_at'>): boolean {
  return t.status === 'done' || t.completed_at !== null;
}

/** The user as the bulletin pages name them. */
export function current_me(): Me {
  const u = stored_user();
  return { id: u?.id || 'local', name: u?.name || u?.email || 'Me' };
}

/** The name (else e-mail address) cut at the first blank, "@" or ".", capitalised. */
export function first_name(): string {
  const u = stored_user();
  const whole = u?.name || u?.email || 'Me';
  const cut = whole.split(/[\s@.]/)[0] ?? '';
  return cut.charAt(0).toUpperCase() + cut.slice(1);
}
