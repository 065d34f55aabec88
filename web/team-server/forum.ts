// The forum's operations: the team server's /api/nexa/ forum routes while signed in, the local
// stand-by store otherwise. Every change announces itself with `velora:nexa-changed`.

import {
  normalise_poll,
  normalise_summary,
  normalise_thread,
  type Poll,
  type Thread,
  type ThreadSummary,
} from './forumRecords';
import {
  local_create,
  local_delete,
  local_delete_reply,
  local_edit_reply,
  local_edit_thread,
  local_list,
  local_moderate,
  local_open,
  local_reply,
  local_vote,
} from './forumLocal';
import { server_request } from './serverRequest';
import { is_signed_in } from './serverUser';

export const NEXA_CHANGED = 'velora:nexa-changed';
export const FORUM_OPEN_EVENT = 'velora:forum-open';
export const FORUM_OPEN_KEY = 'velora.forum-open';

export type ForumSort = 'new' | 'top';
export type VoteKind = 'thread' | 'post';

function changed(): void {
  window.dispatchEvent(new CustomEvent(NEXA_CHANGED));
}

const enc = encodeURIComponent;

export function thread_list_path(category: string, sort: ForumSort): string {
  const query: string[] = [];
  if (category !== 'all') query.push('category=' + enc(category));
  if (sort === 'top') query.push('sort=top');
  return '/api/nexa/threads' + (query.length ? '?' + query.join('&') : '');
}

export async function list_threads(category: string, sort: ForumSort): Promise<ThreadSummary[]> {
  if (!is_signed_in()) return local_list(category, sort);
  const reply = await server_request<{ threads?: unknown[] }>(
    'GET',
    thread_list_path(category, sort),
  );
  return (Array.isArray(reply?.threads) ? reply.threads : []).map(normalise_summary);
}

export interface NewThread {
  title: string;
  body: string;
  category: string;
  poll?: { multi: boolean; options: string[] };
}

export async function create_thread(t: NewThread): Promise<string> {
  const title = t.title.trim();
  const body = t.body.trim();
  if (!title) throw new Error('Give the thread a title.');
  if (!body) throw new Error('Write something in the first post.');
  const category = t.category || 'general';
  let id: string;
  if (is_signed_in()) {
    const options = (t.poll?.options ?? []).map((o) => o.trim()).filter((o) => o !== '');
    const payload: Record<string, unknown> = { title, body, category };
    if (t.poll && options.length > 0) payload.poll = { multi: t.poll.multi, options };
    const reply = await server_request<{ id?: unknown }>('POST', '/api/nexa/threads', payload);
    id = String(reply?.id ?? '');
  } else {
    id = local_create(title, body, category);
  }
  changed();
  return id;
}

export async function open_thread(id: string): Promise<Thread> {
  if (!is_signed_in()) return local_open(id);
  return normalise_thread(await server_request('GET', '/api/nexa/threads/' + enc(id)));
}

export async function reply_to_thread(id: string, body: string): Promise<void> {
  const text = body.trim();
  if (!text) throw new Error('Write a reply first.');
  if (is_signed_in()) {
    await server_request('POST', '/api/nexa/threads/' + enc(id) + '/posts', { body: text });
  } else {
    local_reply(id, text);
  }
  changed();
}

export async function moderate_thread(
  id: string,
  fields: { pinned?: boolean; locked?: boolean },
): Promise<void> {
  if (is_signed_in()) {
    await server_request('PATCH', '/api/nexa/threads/' + enc(id) + '/moderate', fields);
  } else {
    local_moderate(id, fields);
  }
  changed();
}

export async function delete_thread(id: string): Promise<void> {
  if (is_signed_in()) await server_request('DELETE', '/api/nexa/threads/' + enc(id));
  else local_delete(id);
  changed();
}

export async function edit_thread(
  id: string,
  title: string | undefined,
  body: string,
): Promise<void> {
  const text = body.trim();
  if (!text) throw new Error('The first post cannot be left empty.');
  const name = title === undefined ? undefined : title.trim();
  if (name === '') throw new Error('Give the thread a title.');
  if (is_signed_in()) {
    const payload: Record<string, unknown> = { body: text };
    if (name !== undefined) payload.title = name;
    await server_request('PATCH', '/api/nexa/threads/' + enc(id), payload);
  } else {
    local_edit_thread(id, name, text);
  }
  changed();
}

export async function edit_reply(threadId: string, postId: string, body: string): Promise<void> {
  if (!body.trim()) throw new Error('A reply cannot be left empty.');
  if (is_signed_in()) await server_request('PATCH', '/api/nexa/posts/' + enc(postId), { body });
  else local_edit_reply(threadId, postId, body);
  changed();
}

export async function delete_reply(threadId: string, postId: string): Promise<void> {
  if (is_signed_in()) await server_request('DELETE', '/api/nexa/posts/' + enc(postId));
  else local_delete_reply(threadId, postId);
  changed();
}

export async function vote(
  kind: VoteKind,
  id: string,
  value: -1 | 0 | 1,
): Promise<{ score: number; my_vote: number }> {
  let out: { score: number; my_vote: number };
  if (is_signed_in()) {
    const reply = await server_request<{ score?: unknown; my_vote?: unknown }>(
      'POST',
      '/api/nexa/vote',
      { kind, id, value },
    );
    out = { score: Number(reply?.score) || 0, my_vote: Number(reply?.my_vote) || 0 };
  } else {
    out = local_vote(kind, id, value);
  }
  changed();
  return out;
}

export async function vote_poll(threadId: string, optionIds: string[]): Promise<Poll | null> {
  if (!is_signed_in()) throw new Error('Polls need the server connection.');
  const reply = await server_request<{ poll?: unknown }>(
    'POST',
    '/api/nexa/threads/' + enc(threadId) + '/poll',
    { option_ids: optionIds },
  );
  changed();
  return normalise_poll(reply?.poll);
}

export async function forum_moderators(): Promise<string[]> {
  if (!is_signed_in()) return [];
  const reply = await server_request<{ admins?: unknown[] }>('GET', '/api/nexa/forum-admins');
  return (Array.isArray(reply?.admins) ? reply.admins : []).map((a) =>
    String((a as { user_id?: unknown })?.user_id ?? ''),
  );
}

export async function set_forum_moderator(userId: string, allowed: boolean): Promise<void> {
  if (!is_signed_in()) throw new Error('Forum permissions need the company server.');
  await server_request('POST', '/api/nexa/forum-admins', { user_id: userId, allowed });
  changed();
  window.dispatchEvent(new CustomEvent('velora:friends-changed'));
  window.dispatchEvent(new CustomEvent('velora:server-changed'));
}
