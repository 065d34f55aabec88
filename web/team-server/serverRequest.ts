// The one road of every REST call to the team server: token, time-out, one error type, the
// ended session, the reachability model and the offline copy of cacheable GETs.

import {
  body_client,
  body_pool,
  plain_fetch,
  read_body,
  type BodyReply,
  type BodyRequest,
  type BodyWorker,
} from './bodyFetch';
import { cached_get, is_cacheable_get_path, store_get_reply } from './getCache';
import { mark_reachable, mark_unreachable } from './reachability';
import { check_remote_wipe } from './remoteWipe';
import { server_base } from './serverAddress';
import { ServerError, failure_text, reply_message, status_text } from './serverError';
import { clear_session, session_token } from './serverUser';

export const GET_TIMEOUT_MS = 15000;
export const WRITE_TIMEOUT_MS = 30000;

let writeCount = 0;
let lastWriteAt = 0;
let lastServerBoard: string | null = null;

/** Writes sent so far; a board read started before a write is not shared after it. */
export function server_write_count(): number {
  return writeCount;
}

/** When the last write was sent; the live sync ignores the echo of the user's own writes. */
export function last_server_write_at(): number {
  return lastWriteAt;
}

let copyAnswers = 0;

/** How many reads were answered from the offline copy for want of a connection: a caller that
 *  needs the server's own values sees the count move. */
export function copy_answer_count(): number {
  return copyAnswers;
}

export function note_copy_answer(): void {
  copyAnswers += 1;
}

export function last_server_board(): string | null {
  return lastServerBoard;
}

export function set_last_server_board(boardId: string | null): void {
  lastServerBoard = boardId;
}

export function cannot_reach_text(details: string): string {
  return (
    'Cannot reach the team server at ' +
    server_base() +
    '. Check the server is running, that the address and port are exactly right, and that nothing is blocking the connection.' +
    (details ? ' Details: ' + details : '')
  );
}

export const SESSION_ENDED_TEXT = 'Your session has ended. Please sign in again.';
export const NOT_SIGNED_IN_TEXT = 'Not signed in to the team server.';

// Board reads, whole or as changes: their bodies are taken in by a worker (see bodyFetch.ts).
const LARGE_READ = /^\/api\/boards\/[^/?]+(\/changes\?.*)?$/;

const body_worker = () =>
  new Worker(new URL('./bodyFetch.worker.ts', import.meta.url), {
    type: 'module',
  }) as unknown as BodyWorker;
const WORKERS = Math.max(
  1,
  Math.min(3, (typeof navigator === 'undefined' ? 2 : navigator.hardwareConcurrency || 2) - 1),
);
// Null where there are no workers (the unit tests' page): every body is then the page's own.
const in_worker =
  typeof Worker === 'undefined'
    ? null
    : body_pool(Array.from({ length: WORKERS }, () => body_client(body_worker)));

function fetch_body(url: string, init: BodyRequest, large: boolean): Promise<BodyReply> {
  if (large && in_worker) return in_worker.read(url, init);
  return read_body(plain_fetch, url, init);
}

function parse(text: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/** Fired when the server ends the session under an open page (signed out elsewhere, suspended,
 *  removed): the page says so rather than just losing its projects. */
export const SESSION_ENDED_EVENT = 'velora:session-ended';

function end_session(): void {
  const had = !!session_token();
  clear_session();
  if (had && typeof window !== 'undefined')
    window.dispatchEvent(new CustomEvent(SESSION_ENDED_EVENT));
  void check_remote_wipe(true).then((wiped) => {
    if (wiped && typeof location !== 'undefined') location.reload();
  });
}

/** A fresh key for one write: the server answers a repeat of it with the first answer. */
export function new_request_key(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** `key` is the write's Idempotency-Key; a write sent again after a lost answer must carry the
 *  key of its first attempt. Without one, a write gets a fresh key. */
export async function server_request<T = unknown>(
  method: string,
  path: string,
  body?: unknown,
  withToken = true,
  key?: string,
): Promise<T> {
  return (await send(method, path, body, withToken, key)).reply as T;
}

/** A GET's reply with the text it was parsed from (null for an offline copy's answer), for a
 *  caller that keeps the text rather than the reply's objects. */
export function server_read_text(path: string): Promise<{ reply: unknown; text: string | null }> {
  return send('GET', path, undefined, true);
}

async function send(
  method: string,
  path: string,
  body: unknown,
  withToken: boolean,
  key?: string,
): Promise<{ reply: unknown; text: string | null }> {
  const verb = method.toUpperCase();
  if (verb !== 'GET') {
    writeCount += 1;
    lastWriteAt = Date.now();
  }
  const base = server_base();
  if (base === '') throw new ServerError('No team server configured.', 0);
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (verb !== 'GET') headers['Idempotency-Key'] = key ?? new_request_key();
  if (withToken) {
    const token = session_token();
    if (!token) throw new ServerError(NOT_SIGNED_IN_TEXT, 401);
    // Signed in: boards will be read, and the worker is up by the time most of them are.
    in_worker?.start();
    headers.Authorization = 'Bearer ' + token;
  }

  const abort = new AbortController();
  let timedOut = false;
  const timer = setTimeout(
    () => {
      timedOut = true;
      abort.abort();
    },
    verb === 'GET' ? GET_TIMEOUT_MS : WRITE_TIMEOUT_MS,
  );
  let res: BodyReply;
  try {
    res = await fetch_body(
      base + path,
      {
        method: verb,
        headers,
        // A Blob is a body already encoded (a large upload built off the page's thread).
        body: body === undefined ? undefined : body instanceof Blob ? body : JSON.stringify(body),
        signal: abort.signal,
      },
      verb === 'GET' && LARGE_READ.test(path),
    );
  } catch (e) {
    const details = failure_text(e, timedOut);
    mark_unreachable(details, false);
    if (verb === 'GET') {
      const copy = cached_get(path);
      if (copy !== undefined) {
        note_copy_answer();
        return { reply: copy, text: null };
      }
    }
    throw new ServerError(cannot_reach_text(details), 0);
  } finally {
    clearTimeout(timer);
  }

  mark_reachable();
  const reply = parse(res.text);
  if (res.status === 401) {
    if (!withToken) {
      throw new ServerError(
        reply_message(reply, 'That email address and password were not recognised.'),
        401,
        reply,
      );
    }
    end_session();
    throw new ServerError(SESSION_ENDED_TEXT, 401, reply);
  }
  if (!res.ok) {
    throw new ServerError(reply_message(reply, status_text(res.status)), res.status, reply);
  }
  if (verb === 'GET' && is_cacheable_get_path(path)) store_get_reply(path, reply);
  return { reply, text: res.text };
}
