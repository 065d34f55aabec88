// The bulletin operations: announcements and tasks on the team server while signed in, a local
// stand-by store otherwise. Every change announces itself with `velora:bulletin-changed`.

import {
  current_me,
  normalise_announcement,
  normalise_task,
  normalise_update,
  type Announcement,
  type Me,
  type Task,
  type TaskUpdate,
} from './bulletinRecords';
import { local_set, read_json } from './localKeys';
import { server_request } from './serverRequest';
import { is_signed_in } from './serverUser';

export const BULLETIN_CHANGED = 'velora:bulletin-changed';
export const ANNOUNCEMENTS_KEY = 'velora.v41.announcements';
export const TASKS_KEY = 'velora.v41.tasks';

export interface AnnouncementList {
  announcements: Announcement[];
  members: number;
  can_post: boolean;
}

export interface TaskList {
  tasks: Task[];
  me: string;
}

function changed(): void {
  window.dispatchEvent(new CustomEvent(BULLETIN_CHANGED));
}

const enc = encodeURIComponent;

export function local_id(now = Date.now()): string {
  let id = '';
  for (let i = 0; i < 8; i++) id += Math.floor(Math.random() * 36).toString(36);
  return id + now.toString(36);
}

function read_list<T>(key: string, shape: (raw: unknown) => T): T[] {
  const raw = read_json<unknown>(key);
  return Array.isArray(raw) ? raw.map(shape) : [];
}

const local_announcements = () => read_list(ANNOUNCEMENTS_KEY, normalise_announcement);
const local_tasks = () => read_list(TASKS_KEY, normalise_task);
const keep_announcements = (list: Announcement[]) =>
  local_set(ANNOUNCEMENTS_KEY, JSON.stringify(list));
const keep_tasks = (list: Task[]) => local_set(TASKS_KEY, JSON.stringify(list));

function upsert<T extends { id: string; updated_at: number }>(
  list: T[],
  entry: Partial<T> & { id?: string },
  fresh: () => T,
): T[] {
  const at = entry.id ? list.findIndex((x) => x.id === entry.id) : -1;
  if (at >= 0) {
    const next = list.slice();
    next[at] = { ...list[at], ...entry, updated_at: Date.now() } as T;
    return next;
  }
  return [{ ...fresh(), ...entry, id: entry.id || local_id() } as T, ...list];
}

// ---- announcements

export async function list_announcements(): Promise<AnnouncementList> {
  if (!is_signed_in()) return { announcements: local_announcements(), members: 1, can_post: true };
  const reply = await server_request<Record<string, unknown>>('GET', '/api/announcements');
  const list = Array.isArray(reply?.announcements) ? reply.announcements : [];
  return {
    announcements: list.map(normalise_announcement),
    members: Number(reply?.members) || 1,
    can_post: Boolean(reply?.can_post),
  };
}

export type AnnouncementDraft = Pick<
  Announcement,
  'title' | 'body' | 'kind' | 'event_at' | 'pinned' | 'ack_required' | 'show_banner'
> & { id?: string };

export async function save_announcement(a: AnnouncementDraft): Promise<void> {
  if (is_signed_in()) {
    await server_request('POST', '/api/announcements', {
      id: a.id ?? null,
      title: a.title,
      body: a.body,
      kind: a.kind,
      event_at: a.event_at ?? null,
      pinned: Boolean(a.pinned),
      ack_required: Boolean(a.ack_required),
      show_banner: Boolean(a.show_banner),
    });
  } else {
    const me = current_me();
    keep_announcements(
      upsert<Announcement>(local_announcements(), a, () => {
        const now = Date.now();
        return {
          id: '',
          title: '',
          body: '',
          kind: 'notice',
          event_at: null,
          pinned: false,
          ack_required: false,
          show_banner: false,
          created_at: now,
          updated_at: now,
          author_id: me.id,
          author_name: me.name,
          read: true,
          acked: false,
          ack_count: 0,
        };
      }),
    );
  }
  changed();
}

export async function delete_announcement(id: string): Promise<void> {
  if (is_signed_in()) await server_request('DELETE', '/api/announcements/' + enc(id));
  else keep_announcements(local_announcements().filter((a) => a.id !== id));
  changed();
}

export async function mark_announcement_read(id: string, read: boolean): Promise<void> {
  if (is_signed_in())
    await server_request('POST', '/api/announcements/' + enc(id) + '/read', { read });
  else keep_announcements(local_announcements().map((a) => (a.id === id ? { ...a, read } : a)));
  changed();
}

export async function acknowledge_announcement(id: string): Promise<void> {
  if (is_signed_in()) await server_request('POST', '/api/announcements/' + enc(id) + '/ack', {});
  else
    keep_announcements(
      local_announcements().map((a) =>
        a.id === id && !a.acked ? { ...a, acked: true, read: true, ack_count: a.ack_count + 1 } : a,
      ),
    );
  changed();
}

// ---- tasks

export async function list_tasks(): Promise<TaskList> {
  const localMe = current_me().id;
  if (!is_signed_in()) return { tasks: local_tasks(), me: localMe };
  const reply = await server_request<Record<string, unknown>>('GET', '/api/tasks');
  const list = Array.isArray(reply?.tasks) ? reply.tasks : [];
  return { tasks: list.map(normalise_task), me: reply?.me ? String(reply.me) : localMe };
}

export type TaskDraft = Partial<Task> & { title: string };

export async function save_task(t: TaskDraft): Promise<void> {
  if (is_signed_in()) {
    await server_request('POST', '/api/tasks', {
      id: t.id ?? null,
      title: t.title,
      body: t.body ?? null,
      assignee_id: t.assignee_id ?? null,
      priority: t.priority ?? null,
      due_at: t.due_at ?? null,
      board_id: t.board_id ?? null,
      item_id: t.item_id ?? null,
      link_label: t.link_label ?? '',
      status: t.status ?? null,
    });
  } else {
    const me = current_me();
    keep_tasks(
      upsert<Task>(local_tasks(), t, () => {
        const now = Date.now();
        return {
          id: '',
          creator_id: me.id,
          creator_name: me.name,
          assignee_id: me.id,
          assignee_name: me.name,
          title: '',
          body: '',
          priority: 'medium',
          due_at: null,
          board_id: null,
          item_id: null,
          link_label: '',
          status: 'open',
          completed_at: null,
          update_count: 0,
          created_at: now,
          updated_at: now,
          updates: [],
        };
      }),
    );
  }
  changed();
}

export async function complete_task(id: string, done: boolean): Promise<void> {
  if (is_signed_in()) await server_request('POST', '/api/tasks/' + enc(id) + '/complete', { done });
  else
    keep_tasks(
      local_tasks().map((t) =>
        t.id === id
          ? { ...t, status: done ? 'done' : 'open', completed_at: done ? Date.now() : null }
          : t,
      ),
    );
  changed();
}

export async function delete_task(id: string): Promise<void> {
  if (is_signed_in()) await server_request('DELETE', '/api/tasks/' + enc(id));
  else keep_tasks(local_tasks().filter((t) => t.id !== id));
  changed();
}

export async function task_updates(id: string): Promise<TaskUpdate[]> {
  if (!is_signed_in()) return local_tasks().find((t) => t.id === id)?.updates ?? [];
  const reply = await server_request<Record<string, unknown>>(
    'GET',
    '/api/tasks/' + enc(id) + '/updates',
  );
  return (Array.isArray(reply?.updates) ? reply.updates : []).map(normalise_update);
}

export async function post_task_update(
  id: string,
  body: string,
  mentions: string[],
): Promise<void> {
  if (is_signed_in()) {
    await server_request('POST', '/api/tasks/' + enc(id) + '/updates', { body, mentions });
  } else {
    const me = current_me();
    const update: TaskUpdate = {
      id: local_id(),
      author_id: me.id,
      author_name: me.name,
      body,
      created_at: Date.now(),
    };
    keep_tasks(
      local_tasks().map((t) =>
        t.id === id
          ? { ...t, updates: [...(t.updates ?? []), update], update_count: t.update_count + 1 }
          : t,
      ),
    );
  }
  changed();
}

// ---- people a task can go to

function people_of(reply: unknown, keys: string[]): unknown[] {
  if (Array.isArray(reply)) return reply;
  const r = (reply && typeof reply === 'object' ? reply : {}) as Record<string, unknown>;
  for (const k of keys) if (Array.isArray(r[k])) return r[k] as unknown[];
  return [];
}

function person(raw: unknown): Me {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const name = r.name || r.display_name || r.email || 'User';
  return { id: String(r.id ?? ''), name: String(name) };
}

export async function assignable_people(): Promise<Me[]> {
  const me = current_me();
  if (!is_signed_in()) return [me];
  try {
    let list: unknown[] = [];
    try {
      list = people_of(await server_request('GET', '/api/people'), ['people']);
    } catch {
      list = [];
    }
    if (list.length === 0) {
      list = people_of(await server_request('GET', '/api/users'), ['users', 'members']);
    }
    const others = list.map(person).filter((p) => p.id !== '' && p.id !== me.id);
    return [me, ...others];
  } catch {
    return [me];
  }
}
