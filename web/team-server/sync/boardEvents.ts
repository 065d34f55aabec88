// The open board's event stream: every change another user (or another window) makes to it
// arrives here. The stream reconnects by itself with a growing delay, and drops the echo of the
// user's own write so that an edit does not reload the board under the user's hands.

import { server_base } from '../serverAddress';
import { last_server_write_at } from '../serverRequest';
import { session_token, stored_user } from '../serverUser';
import { stream_url } from '../streamTicket';

export type BoardEvent = Record<string, unknown> & {
  board_id?: unknown;
  actor_id?: unknown;
  entity?: unknown;
};

export const ECHO_WINDOW_MS = 4000;
export const FIRST_RETRY_MS = 2000;
export const MAX_RETRY_MS = 30000;
export const NO_STREAM_RETRY_MS = 5000;

function parse(data: unknown): BoardEvent | null {
  if (typeof data !== 'string') return null;
  try {
    const v: unknown = JSON.parse(data);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as BoardEvent) : null;
  } catch {
    return null;
  }
}

function is_own_echo(ev: BoardEvent): boolean {
  const me = stored_user()?.id;
  if (!me || ev.actor_id === null || ev.actor_id === undefined) return false;
  return String(ev.actor_id) === me && Date.now() - last_server_write_at() < ECHO_WINDOW_MS;
}

/** Opens the stream of one board; the answer closes it. */
export function open_board_events(boardId: string, handler: (ev: BoardEvent) => void): () => void {
  if (server_base() === '' || !session_token()) return () => {};

  let source: EventSource | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let delay = FIRST_RETRY_MS;
  let closed = false;

  const onMessage = (e: MessageEvent) => {
    const ev = parse(e.data);
    if (ev && !is_own_echo(ev)) handler(ev);
  };

  const retry = (ms: number) => {
    if (closed) return;
    timer = setTimeout(connect, ms);
  };

  function connect(): void {
    timer = null;
    if (closed) return;
    if (!session_token()) return retry(NO_STREAM_RETRY_MS);
    void stream_url('/api/boards/' + encodeURIComponent(boardId) + '/events').then(start);
  }

  function start(url: string | null): void {
    if (closed) return;
    if (!url) return retry(NO_STREAM_RETRY_MS);
    let es: EventSource;
    try {
      es = new EventSource(url);
    } catch {
      return retry(NO_STREAM_RETRY_MS);
    }
    source = es;
    es.onmessage = onMessage;
    es.addEventListener('change', onMessage as EventListener);
    es.addEventListener('resync', onMessage as EventListener);
    es.onopen = () => {
      delay = FIRST_RETRY_MS;
    };
    es.onerror = () => {
      es.close();
      if (source !== es) return;
      source = null;
      const wait = delay;
      delay = Math.min(delay * 2, MAX_RETRY_MS);
      retry(wait);
    };
  }

  connect();
  return () => {
    closed = true;
    if (timer) clearTimeout(timer);
    timer = null;
    source?.close();
    source = null;
  };
}
