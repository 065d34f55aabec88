// Share link records and the pure texts and values of the share dialog.
import { readTracking, trackingKey } from '../board/completion';
import type { DateFormat } from '../board/cells';
import { DAY_MS, type Id, type Ms } from '../board/types';

export interface ShareLink {
  token: string;
  board_id: Id;
  board_name: string;
  url: string;
  has_password: boolean;
  ttl_days: number;
  created_at: Ms;
  last_push: Ms | null;
  expires_at: string | null;
}

export const SHARE_PASSWORD_WORDS = [
  'amber',
  'brisk',
  'cedar',
  'delta',
  'ember',
  'flint',
  'grove',
  'harbour',
  'ivory',
  'jasper',
  'kettle',
  'lantern',
  'marble',
  'nectar',
  'onyx',
  'pebble',
  'quartz',
  'ripple',
  'saffron',
  'timber',
  'umber',
  'velvet',
  'willow',
  'zephyr',
] as const;

// 2^32 is not a multiple of 24: draws at or above the largest multiple are thrown away so that
// every word is equally likely.
const WORD_LIMIT =
  Math.floor(0x1_0000_0000 / SHARE_PASSWORD_WORDS.length) * SHARE_PASSWORD_WORDS.length;

export function randomWordIndex(draw: () => number): number {
  for (;;) {
    const n = draw();
    if (n < WORD_LIMIT) return n % SHARE_PASSWORD_WORDS.length;
  }
}

function cryptoDraw(): number {
  const one = new Uint32Array(1);
  crypto.getRandomValues(one);
  return one[0];
}

export function randomSharePassword(draw: () => number = cryptoDraw): string {
  const words: string[] = [];
  for (let i = 0; i < 4; i++) words.push(SHARE_PASSWORD_WORDS[randomWordIndex(draw)]);
  return words.join('-');
}

export function shareUpdatedText(at: Ms | null | undefined, now: Ms = Date.now()): string {
  if (at === null || at === undefined) return 'never';
  const s = Math.floor((now - at) / 1000);
  if (s < 60) return 'just now';
  if (s < 3600) return `${Math.floor(s / 60)} min ago`;
  if (s < 86_400) return `${Math.floor(s / 3600)} h ago`;
  return `${Math.floor(s / 86_400)} d ago`;
}

const SERVER_TIME = /^\d{4}-\d{2}-\d{2} /;

function expiryTime(link: Pick<ShareLink, 'expires_at' | 'created_at' | 'ttl_days'>): Ms | null {
  if (typeof link.expires_at === 'string') {
    const text = SERVER_TIME.test(link.expires_at)
      ? link.expires_at.replace(' ', 'T') + 'Z'
      : link.expires_at;
    const t = Date.parse(text);
    if (Number.isFinite(t)) return t;
  }
  if (link.created_at && link.ttl_days) return link.created_at + link.ttl_days * DAY_MS;
  return null;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

function localDate(t: Ms, fmt: DateFormat): string {
  const d = new Date(t);
  const dd = pad2(d.getDate());
  const mm = pad2(d.getMonth() + 1);
  const yyyy = String(d.getFullYear()).padStart(4, '0');
  return fmt === 'YYYY-MM-DD' ? `${yyyy}-${mm}-${dd}` : `${dd}-${mm}-${yyyy}`;
}

export function shareExpiryText(
  link: Pick<ShareLink, 'expires_at' | 'created_at' | 'ttl_days'>,
  fmt: DateFormat,
  now: Ms = Date.now(),
): string {
  const t = expiryTime(link);
  if (t === null) return '—';
  // + 0 turns the -0 of a time a moment ago into 0 ("today").
  const d = Math.ceil((t - now) / DAY_MS) + 0;
  const date = localDate(t, fmt);
  if (d < 0) return `${date} (expired)`;
  if (d === 0) return `${date} (today)`;
  return `${date} (${d} ${d === 1 ? 'day' : 'days'})`;
}

/** The board's percent-complete setting for the share commands when it tracks a status. */
export function shareCompletionArg(boardId: Id): unknown {
  try {
    const settings = readTracking(trackingKey(boardId));
    return settings.mode === 'status' ? settings : null;
  } catch {
    return null;
  }
}
