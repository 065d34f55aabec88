// The signed-in user's notifications: the requests, the stream, and the pure pieces of the
// panel (entries from the three sources, the live ping, relative times).
import { local_get } from './localKeys';
import { server_request } from './serverRequest';
import { URL_KEY, session_token } from './serverUser';
import { stream_url } from './streamTicket';

export const DND_KEY = 'velora.notify.dnd';
export const FIRST_RETRY_MS = 2000;
export const LONGEST_RETRY_MS = 30_000;
export const NO_TOKEN_RETRY_MS = 5000;

export type EntryKind = 'chat' | 'comment' | 'note';

export interface PanelEntry {
  key: string;
  kind: EntryKind;
  title: string;
  excerpt: string;
  at: number;
  unread: boolean;
  id: string;
  channelId?: string;
  boardId?: string;
  itemId?: string;
  threadId?: string;
  taskId?: string;
  noteKind?: string;
}

type Row = Record<string, unknown>;

const str = (v: unknown): string => (typeof v === 'string' ? v : v == null ? '' : String(v));
const opt = (v: unknown): string | undefined => (v == null || v === '' ? undefined : String(v));

/** Server times below 1e12 are seconds. */
export function toMs(t: unknown): number {
  const n = typeof t === 'number' ? t : Number(t);
  if (!Number.isFinite(n)) return 0;
  return n < 1e12 ? n * 1000 : n;
}

export function chatEntry(m: Row): PanelEntry {
  const author = str(m['author_name']) || 'Someone';
  const dm = m['channel_kind'] === 'dm';
  const channel = str(m['channel_name']);
  return {
    key: 'c:' + str(m['id']),
    id: str(m['id']),
    kind: 'chat',
    title: dm
      ? `${author} messaged you`
      : `${author} mentioned you in ${channel ? '#' + channel : 'channel'}`,
    excerpt: str(m['body']),
    at: toMs(m['created_at']),
    unread: m['read_at'] == null,
    channelId: opt(m['channel_id']),
  };
}

export function commentEntry(m: Row): PanelEntry {
  const where = [str(m['item_name']), str(m['board_name'])].filter((x) => x).join(' · ');
  return {
    key: 'k:' + str(m['id']),
    id: str(m['id']),
    kind: 'comment',
    title: where ? `You were mentioned on ${where}` : 'You were mentioned on an item',
    excerpt: str(m['excerpt']),
    at: toMs(m['created_at']),
    unread: m['read_at'] == null,
    boardId: opt(m['board_id']),
    itemId: opt(m['item_id']),
  };
}

export function noteEntry(n: Row): PanelEntry {
  const body = str(n['body']);
  const task = body.startsWith('task:') ? body.slice(5) : undefined;
  return {
    key: 'n:' + str(n['id']),
    id: str(n['id']),
    kind: 'note',
    title: str(n['title']) || 'Notification',
    excerpt: task !== undefined ? '' : body,
    at: toMs(n['created_at']),
    unread: n['read_at'] == null,
    noteKind: opt(n['kind']),
    boardId: opt(n['board_id']),
    itemId: opt(n['item_id']),
    threadId: opt(n['thread_id']),
    taskId: task || undefined,
  };
}

/** All entries, newest first. */
export function gather(chat: Row[], comments: Row[], notes: Row[]): PanelEntry[] {
  return [...chat.map(chatEntry), ...comments.map(commentEntry), ...notes.map(noteEntry)].sort(
    (a, b) => b.at - a.at,
  );
}

/**
 * The live ping: a source's first answer only records what is unread; each later one answers
 * the newest unread entry not seen before (or null) and records them all. A source that failed
 * (offline, or the server down at the page's start) has not answered yet, so what it already
 * held is not taken for news when it answers after the link returns.
 */
export class PingTracker {
  private seen = new Set<string>();
  private answered = new Set<EntryKind>();

  next(
    entries: PanelEntry[],
    answered: ReadonlySet<EntryKind> = new Set<EntryKind>(['chat', 'comment', 'note']),
  ): PanelEntry | null {
    const unread = entries.filter((e) => e.unread);
    const fresh = unread.filter((e) => this.answered.has(e.kind) && !this.seen.has(e.key));
    for (const e of unread) this.seen.add(e.key);
    for (const k of answered) this.answered.add(k);
    if (fresh.length === 0) return null;
    return fresh.reduce((a, b) => (b.at > a.at ? b : a));
  }
}

export function bellBadge(n: number): string {
  if (n <= 0) return '';
  return n > 99 ? '99+' : String(n);
}

export function relativeTime(at: number, now: number = Date.now()): string {
  const s = (now - at) / 1000;
  if (s < 60) return 'just now';
  const m = Math.round(s / 60);
  if (m < 60) return `${m}m ago`;
  const h = Math.round(s / 3600);
  if (h < 24) return `${h}h ago`;
  const d = Math.round(s / 86400);
  if (d < 7) return `${d}d ago`;
  return new Date(at).toLocaleDateString('en-GB', { day: 'numeric', month: 'short' });
}

// ---- requests

export async function list_notifications(): Promise<{ items: Row[]; unread: number }> {
  const r = (await server_request('GET', '/api/notifications')) as Row | null;
  const items = r && Array.isArray(r['items']) ? (r['items'] as Row[]) : [];
  const unread = r && typeof r['unread'] === 'number' ? r['unread'] : 0;
  return { items, unread };
}
export async function read_all_notifications(): Promise<void> {
  await server_request('POST', '/api/notifications/read', {});
}
export async function read_notification(id: string): Promise<void> {
  await server_request('POST', '/api/notifications/' + encodeURIComponent(id) + '/read', {});
}
export async function clear_notifications(all = false): Promise<number> {
  const r = (await server_request(
    'POST',
    '/api/notifications/clear' + (all ? '?all=true' : ''),
    {},
  )) as Row | null;
  return r && typeof r['cleared'] === 'number' ? r['cleared'] : 0;
}

// ---- the stream

export const NOTIFICATION_EVENTS_PATH = '/api/notifications/events';

/** Follows the notification stream until the answered stop function is called. */
export function open_notification_events(handler: () => void): () => void {
  if (!local_get(URL_KEY) || !session_token() || typeof EventSource === 'undefined') {
    return () => {};
  }
  let delay = FIRST_RETRY_MS;
  let stopped = false;
  let source: EventSource | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const later = (wait: number) => {
    if (!stopped && !timer) timer = setTimeout(open, wait);
  };
  const open = () => {
    timer = null;
    if (stopped) return;
    if (!session_token()) return later(NO_TOKEN_RETRY_MS);
    void stream_url(NOTIFICATION_EVENTS_PATH).then(start);
  };
  const start = (url: string | null) => {
    if (stopped) return;
    let es: EventSource;
    try {
      if (!url) throw new Error('no ticket');
      es = new EventSource(url);
    } catch {
      return later(NO_TOKEN_RETRY_MS);
    }
    source = es;
    es.onopen = () => {
      delay = FIRST_RETRY_MS;
    };
    es.onmessage = (e: MessageEvent) => {
      let data: unknown;
      try {
        data = JSON.parse(typeof e.data === 'string' ? e.data : '');
      } catch {
        return;
      }
      const type = data && typeof data === 'object' ? (data as Row)['type'] : undefined;
      if (type === 'notify') {
        // Pages that follow the stream without their own handler (Home) hear it as well.
        window.dispatchEvent(new CustomEvent('velora:notify'));
        handler();
      } else if (type === 'changed') window.dispatchEvent(new CustomEvent('velora:server-changed'));
    };
    es.onerror = () => {
      es.close();
      if (source === es) source = null;
      const wait = delay;
      delay = Math.min(delay * 2, LONGEST_RETRY_MS);
      later(wait);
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
