// The chat event stream. It opens on the built-in team-server address, like every request and
// the other streams: the session token is only ever sent to the team server.
import { local_get } from '../localKeys';
import { URL_KEY, session_token } from '../serverUser';
import { stream_url } from '../streamTicket';
import { normalise_message } from './normalise';
import type { ChatMessage } from './chatTypes';

export const CHAT_EVENT_NAMES = [
  'edit',
  'delete',
  'reaction',
  'typing',
  'presence',
  'channel',
  'resync',
  'programmes',
  'templates',
] as const;

export const REPEAT_WINDOW_MS = 250;
export const FIRST_RETRY_MS = 1000;
export const LONGEST_RETRY_MS = 30_000;

export interface ChatEvent {
  type: string;
  message?: ChatMessage;
  [key: string]: unknown;
}

export type ChatEventHandler = (ev: ChatEvent) => void;

const isObject = (v: unknown): v is Record<string, unknown> =>
  !!v && typeof v === 'object' && !Array.isArray(v);

/** The event as handlers read it: its type, and for messages and edits the message itself. */
export function normalise_event(data: unknown, name: string): ChatEvent | null {
  if (!isObject(data)) return null;
  const ev: ChatEvent = { ...data, type: typeof data.type === 'string' ? data.type : name };
  if ((ev.type === 'message' || ev.type === 'edit') && !isObject(data.message)) {
    const payload = data.payload;
    const source = isObject(payload) && payload.id !== undefined ? payload : data;
    if (source.id !== undefined && source.channel_id !== undefined) {
      ev.message = normalise_message(source);
    }
  } else if (isObject(data.message)) {
    ev.message = normalise_message(data.message);
  }
  return ev;
}

/** Whether the event may have added a mention of the user `me`: a message that names neither
 *  the user nor everyone cannot, nor one the user sent. Shapes that do not say are counted in. */
export function may_mention(ev: ChatEvent, me: string): boolean {
  const m = ev.message;
  if (ev.type !== 'message' || !m || !me) return true;
  if (m.author_id != null && String(m.author_id) === me) return false;
  if (typeof m.mention_all !== 'boolean' || m.mention_all) return true;
  return m.mentions.some((x) => x.id === me);
}

/** Drops a data text that repeats the previous one within the window. */
export class RepeatFilter {
  private last: string | null = null;
  private lastAt = 0;
  constructor(private readonly windowMs = REPEAT_WINDOW_MS) {}
  accept(text: string, now: number): boolean {
    if (this.last === text && now - this.lastAt < this.windowMs) return false;
    this.last = text;
    this.lastAt = now;
    return true;
  }
}

/** The next wait after one of `delay`: doubled, at most the longest. */
export function next_retry(delay: number): number {
  return Math.min(delay * 2, LONGEST_RETRY_MS);
}

export const CHAT_EVENTS_PATH = '/api/chat/events';

/**
 * Follows the chat stream until the answered stop function is called. `on_down` hears each
 * failure (the stream ended or was refused) before the next try is timed.
 */
export function open_chat_events(handler: ChatEventHandler, on_down?: () => void): () => void {
  const token = session_token();
  if (!token || !local_get(URL_KEY) || typeof EventSource === 'undefined') return () => {};
  const repeats = new RepeatFilter();
  let delay = FIRST_RETRY_MS;
  let stopped = false;
  let source: EventSource | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const receive = (name: string) => (e: MessageEvent) => {
    const text = typeof e.data === 'string' ? e.data : '';
    if (!repeats.accept(text, Date.now())) return;
    delay = FIRST_RETRY_MS;
    let data: unknown;
    try {
      data = JSON.parse(text);
    } catch {
      return;
    }
    const ev = normalise_event(data, name);
    if (!ev) return;
    try {
      handler(ev);
    } catch (err) {
      console.error('chat event handler failed', err);
    }
  };

  // A failure of the stream, or of the ticket that opens it.
  const down = () => {
    if (stopped || timer) return;
    on_down?.();
    if (stopped) return;
    const wait = delay;
    delay = next_retry(delay);
    timer = setTimeout(open, wait);
  };
  const open = () => {
    timer = null;
    if (stopped) return;
    if (!session_token()) return;
    void stream_url(CHAT_EVENTS_PATH).then(start);
  };
  const start = (url: string | null) => {
    if (stopped) return;
    if (!url) return down();
    const es = new EventSource(url);
    source = es;
    es.addEventListener('message', receive('message') as EventListener);
    for (const name of CHAT_EVENT_NAMES) {
      es.addEventListener(name, receive(name) as EventListener);
    }
    es.onerror = () => {
      es.close();
      if (source === es) source = null;
      down();
    };
  };
  open();
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
    timer = null;
    source?.close();
    source = null;
  };
}
