// The forum's stand-by store in local storage, used while the program is not signed in: the
// thread summaries, each thread's posts (the first is the thread's own) and the user's votes.

import {
  body_preview,
  normalise_post,
  normalise_summary,
  type ForumPost,
  type Thread,
  type ThreadSummary,
} from './forumRecords';
import { local_remove, local_set, read_json } from './localKeys';
import { stored_user } from './serverUser';

export const THREADS_KEY = 'velora.nexa.threads';
export const POSTS_PREFIX = 'velora.nexa.posts.';
export const VOTES_KEY = 'velora.nexa.votes';

export const THREAD_GONE = 'That thread no longer exists.';
export const REPLY_GONE = 'That reply no longer exists.';
export const THREAD_LOCKED = 'This thread is locked.';

export function local_id(now = Date.now()): string {
  let out = '';
  for (let i = 0; i < 8; i++) out += Math.floor(Math.random() * 36).toString(36);
  return out + now.toString(36);
}

export function local_author(): string {
  return stored_user()?.id || 'local';
}

function threads(): ThreadSummary[] {
  const raw = read_json<unknown[]>(THREADS_KEY);
  return Array.isArray(raw) ? raw.map(normalise_summary) : [];
}

function save_threads(list: ThreadSummary[]): void {
  local_set(THREADS_KEY, JSON.stringify(list));
}

function posts(threadId: string): ForumPost[] {
  const raw = read_json<unknown[]>(POSTS_PREFIX + threadId);
  return Array.isArray(raw) ? raw.map(normalise_post) : [];
}

function save_posts(threadId: string, list: ForumPost[]): void {
  local_set(POSTS_PREFIX + threadId, JSON.stringify(list));
}

function votes(): Record<string, number> {
  const raw = read_json<Record<string, number>>(VOTES_KEY);
  return raw && typeof raw === 'object' ? raw : {};
}

function find(id: string): { list: ThreadSummary[]; at: number } {
  const list = threads();
  const at = list.findIndex((t) => t.id === id);
  if (at < 0) throw new Error(THREAD_GONE);
  return { list, at };
}

/** Pinned first, then (for top) the higher score, then the newest activity. */
export function local_list(category: string, sort: 'new' | 'top'): ThreadSummary[] {
  return threads()
    .filter((t) => category === 'all' || t.category === category)
    .sort(
      (a, b) =>
        Number(b.pinned) - Number(a.pinned) ||
        (sort === 'top' ? b.score - a.score : 0) ||
        b.updated_at - a.updated_at,
    );
}

export function local_create(title: string, body: string, category: string): string {
  const now = Date.now();
  const id = local_id(now);
  const author = local_author();
  const summary: ThreadSummary = {
    id,
    title,
    preview: body.slice(0, 240),
    category,
    author_id: author,
    pinned: false,
    locked: false,
    score: 0,
    replies: 0,
    created_at: now,
    updated_at: now,
    mine: 1,
  };
  save_threads([summary, ...threads()]);
  save_posts(id, [
    {
      id: local_id(now),
      author_id: author,
      body,
      created_at: now,
      edited_at: null,
      score: 0,
      my_vote: 0,
    },
  ]);
  return id;
}

export function local_open(id: string): Thread {
  const { list, at } = find(id);
  const all = posts(id);
  const v = votes();
  const stored = read_json<Record<string, unknown>[]>(THREADS_KEY)?.[at] ?? {};
  const edited = stored.edited_at;
  return {
    ...list[at],
    body: all[0]?.body ?? '',
    edited_at: typeof edited === 'number' ? edited : null,
    my_vote: v['thread:' + id] ?? 0,
    poll: null,
    posts: all.slice(1).map((p) => ({ ...p, my_vote: v['post:' + p.id] ?? 0 })),
  };
}

export function local_reply(id: string, body: string): string {
  const { list, at } = find(id);
  if (list[at].locked) throw new Error(THREAD_LOCKED);
  const now = Date.now();
  const post: ForumPost = {
    id: local_id(now),
    author_id: local_author(),
    body,
    created_at: now,
    edited_at: null,
    score: 0,
    my_vote: 0,
  };
  const all = [...posts(id), post];
  save_posts(id, all);
  list[at] = { ...list[at], replies: Math.max(1, all.length - 1), updated_at: now };
  save_threads(list);
  return post.id;
}

export function local_moderate(id: string, fields: { pinned?: boolean; locked?: boolean }): void {
  const { list, at } = find(id);
  list[at] = { ...list[at], ...fields };
  save_threads(list);
}

export function local_delete(id: string): void {
  save_threads(threads().filter((t) => t.id !== id));
  local_remove(POSTS_PREFIX + id);
}

export function local_edit_thread(id: string, title: string | undefined, body: string): void {
  const { list, at } = find(id);
  const now = Date.now();
  list[at] = {
    ...list[at],
    ...(title !== undefined ? { title } : {}),
    preview: body_preview(body),
    edited_at: now,
  } as ThreadSummary;
  save_threads(list);
  const all = posts(id);
  if (all.length > 0) {
    all[0] = { ...all[0], body };
    save_posts(id, all);
  }
}

export function local_edit_reply(threadId: string, postId: string, body: string): void {
  const all = posts(threadId);
  const at = all.findIndex((p) => p.id === postId);
  if (at < 0) throw new Error(REPLY_GONE);
  all[at] = { ...all[at], body, edited_at: Date.now() };
  save_posts(threadId, all);
}

export function local_delete_reply(threadId: string, postId: string): void {
  save_posts(
    threadId,
    posts(threadId).filter((p) => p.id !== postId),
  );
}

export function local_vote(
  kind: string,
  id: string,
  value: number,
): { score: number; my_vote: number } {
  const v = votes();
  if (value === 0) delete v[kind + ':' + id];
  else v[kind + ':' + id] = value;
  local_set(VOTES_KEY, JSON.stringify(v));
  return { score: value, my_vote: value };
}
