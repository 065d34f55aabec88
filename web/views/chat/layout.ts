// How the message list is laid out: day separators, grouping, times, quotes, the seen marker
// and the small lines around them.
import type { ChatMember, ChatMessage } from '../../team-server/chat/chatTypes';

export const GROUP_WINDOW_MS = 300_000;
const DAY_MS = 86_400_000;

// Made once: building a formatter costs a tenth of a millisecond or more, as much as drawing a
// row, and every new row formats a time.
let made: { weekday: Intl.DateTimeFormat; date: Intl.DateTimeFormat; time: Intl.DateTimeFormat };
function formats() {
  made ??= {
    weekday: new Intl.DateTimeFormat('en-GB', { weekday: 'long' }),
    date: new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'long', year: 'numeric' }),
    time: new Intl.DateTimeFormat('en-GB', { hour: '2-digit', minute: '2-digit', hour12: false }),
  };
  return made;
}

function day_start(ts: number): number {
  const d = new Date(ts);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function same_day(a: number, b: number): boolean {
  return day_start(a) === day_start(b);
}

/** "Today", "Yesterday", a weekday within the week, else "3 March 2026". */
export function day_label(ts: number, now: number = Date.now()): string {
  const days = Math.round((day_start(now) - day_start(ts)) / DAY_MS);
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  if (days > 1 && days < 7) return formats().weekday.format(ts);
  return formats().date.format(ts);
}

export function time_label(ts: number): string {
  return formats().time.format(ts);
}

const author_key = (m: ChatMessage) => String(m.author_id ?? m.author);

/** Drawn without avatar and name: same day and author, soon after, and not a reply. */
export function is_grouped(prev: ChatMessage | undefined, m: ChatMessage): boolean {
  if (!prev || m.reply_to) return false;
  return (
    same_day(prev.created_at, m.created_at) &&
    author_key(prev) === author_key(m) &&
    m.created_at - prev.created_at < GROUP_WINDOW_MS
  );
}

export interface Row {
  message: ChatMessage;
  day: string | null;
  grouped: boolean;
}

/** The list as drawn: each message with the day separator before it, if any, and grouping. */
export function message_rows(messages: ChatMessage[], now: number = Date.now()): Row[] {
  return new RowCache().rows(messages, 0, now);
}

/** Rows kept from one drawing to the next: a message whose predecessor is unchanged keeps its
 *  row, so a new message costs one row, not the list. */
export class RowCache {
  // Keyed by the message itself: a message let go takes its row with it, and no drawing
  // builds a new table of the whole window.
  private kept = new WeakMap<ChatMessage, { row: Row; prev: ChatMessage | undefined }>();
  private today = NaN;

  /** The rows of the messages from index `from` on; the first is grouped with the one before. */
  rows(messages: ChatMessage[], from = 0, now: number = Date.now()): Row[] {
    // "Today" and "Yesterday" move at midnight.
    const today = day_start(now);
    if (today !== this.today) {
      this.kept = new WeakMap();
      this.today = today;
    }
    const out: Row[] = [];
    for (let i = Math.max(0, from); i < messages.length; i++) {
      const m = messages[i];
      const prev = messages[i - 1];
      const old = this.kept.get(m);
      if (old && old.prev === prev) {
        out.push(old.row);
        continue;
      }
      const row = {
        message: m,
        day:
          !prev || !same_day(prev.created_at, m.created_at) ? day_label(m.created_at, now) : null,
        grouped: is_grouped(prev, m),
      };
      this.kept.set(m, { row, prev });
      out.push(row);
    }
    return out;
  }
}

/** The messages the rows quote, looked for from the newest back. */
export function quoted_messages(rows: Row[], messages: ChatMessage[]): Map<string, ChatMessage> {
  const wanted = new Set<string>();
  for (const r of rows) if (r.message.reply_to) wanted.add(r.message.reply_to);
  const found = new Map<string, ChatMessage>();
  for (let i = messages.length - 1; i >= 0 && found.size < wanted.size; i--) {
    if (wanted.has(messages[i].id)) found.set(messages[i].id, messages[i]);
  }
  return found;
}

export function quote_text(body: string): string {
  const chars = Array.from(body);
  return chars.length > 90 ? chars.slice(0, 90).join('') + '…' : body;
}

export interface SeenMarker {
  messageId: string;
  members: ChatMember[];
}

/** On the user's last message not deleted: the others who have read up to it. Only messages
 *  from index `from` are looked at (those drawn). */
export function seen_marker(
  messages: ChatMessage[],
  members: ChatMember[],
  me: string,
  from = 0,
): SeenMarker | null {
  for (let i = messages.length - 1; i >= Math.max(0, from); i--) {
    const m = messages[i];
    if (m.author_id !== me || m.deleted_at) continue;
    return {
      messageId: m.id,
      members: members.filter((x) => x.id !== me && x.last_read_seq >= m.seq),
    };
  }
  return null;
}

export function typing_line(names: string[]): string {
  if (names.length === 0) return '';
  return names.join(', ') + ' ' + (names.length === 1 ? 'is' : 'are') + ' typing…';
}

export function members_text(count: number): string {
  return count + ' member' + (count === 1 ? '' : 's');
}

export function unread_text(n: number): string {
  return n > 99 ? '99+' : String(n);
}

/** The last six linked messages, newest first. */
export function shared_items(messages: ChatMessage[]): ChatMessage[] {
  const out: ChatMessage[] = [];
  for (let i = messages.length - 1; i >= 0 && out.length < 6; i--) {
    if (messages[i].link && !messages[i].deleted_at) out.push(messages[i]);
  }
  return out;
}

/** The same items in the same order. */
export function same_items<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

/** Messages whose `seq` falls in one stretch of this many are drawn together. */
export const BLOCK_SEQS = 32;

export interface RowBlock {
  key: string;
  rows: Row[];
  /** The message each row quotes, if any. */
  quoted: (ChatMessage | undefined)[];
  /** The seen marker, when its message is in this block. */
  seen: SeenMarker | null;
}

/** The rows cut into blocks by `seq`: a block keeps its key, and its rows, while later messages
 *  arrive and earlier ones are let go. */
export function row_blocks(
  rows: Row[],
  quoted: Map<string, ChatMessage>,
  seen: SeenMarker | null,
): RowBlock[] {
  const out: RowBlock[] = [];
  const used = new Set<string>();
  let stretch = NaN;
  for (const r of rows) {
    const m = r.message;
    const here = Math.floor(m.seq / BLOCK_SEQS);
    let b = out[out.length - 1];
    if (!b || here !== stretch) {
      stretch = here;
      // Out-of-order sequence numbers still make distinct keys.
      let key = String(here);
      for (let n = 1; used.has(key); n++) key = here + '.' + n;
      used.add(key);
      b = { key, rows: [], quoted: [], seen: null };
      out.push(b);
    }
    b.rows.push(r);
    b.quoted.push(m.reply_to ? quoted.get(m.reply_to) : undefined);
    if (seen?.messageId === m.id) b.seen = seen;
  }
  return out;
}
