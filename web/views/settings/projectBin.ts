// Times, retention and banner wording of the archived list and the project recycling bin.
export const RETENTION_DAYS = 30;
const DAY = 86_400_000;

export interface DeletedBoard {
  id: string;
  name: string;
  icon: string;
  color: string;
  description: string;
  items: number;
  deleted_at: unknown;
}

/** A record time in ms: small positive numbers are seconds; 0, negatives and non-numbers are none. */
export function recordTime(v: unknown): number | null {
  if (typeof v !== 'number' || !Number.isFinite(v) || v <= 0) return null;
  return v < 100_000_000_000 ? v * 1000 : v;
}

export function daysLeft(deletedAt: unknown, now: number): number | null {
  const t = recordTime(deletedAt);
  if (t === null) return null;
  return Math.ceil(RETENTION_DAYS - (now - t) / DAY) + 0;
}

/**
 * Boards the automatic purge destroys: past retention. A board without a deletion time, or
 * with one in the future (a clock problem), is kept.
 */
export function duePurge(boards: readonly DeletedBoard[], now: number): DeletedBoard[] {
  return boards.filter((b) => {
    const t = recordTime(b.deleted_at);
    if (t === null || t > now) return false;
    const left = daysLeft(b.deleted_at, now);
    return left !== null && left <= 0;
  });
}

export const count = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

export function purgedBanner(n: number): string {
  return n === 1
    ? '1 project passed the 30-day retention limit and was destroyed.'
    : `${n} projects passed the 30-day retention limit and were destroyed.`;
}

export function relativeDeletion(deletedAt: unknown, now: number): string {
  const t = recordTime(deletedAt);
  if (t === null) return '';
  const mins = (now - t) / 60_000;
  if (mins < 1) return 'just now';
  if (mins < 60) return `${count(Math.floor(mins), 'minute')} ago`;
  const hours = mins / 60;
  if (hours < 24) return `${count(Math.floor(hours), 'hour')} ago`;
  const days = hours / 24;
  if (days < 31) return `${count(Math.floor(days), 'day')} ago`;
  return `${count(Math.floor(days / 30), 'month')} ago`;
}

export function absoluteDeletion(deletedAt: unknown): string {
  const t = recordTime(deletedAt);
  if (t === null) return 'Date not recorded';
  return new Date(t).toLocaleString('en-GB', {
    day: '2-digit',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

export function britishDate(v: unknown): string {
  const t = recordTime(v);
  return t === null ? '' : new Date(t).toLocaleDateString('en-GB');
}

export function leftText(left: number | null): string {
  if (left === null) return '';
  if (left <= 0) return 'Due for deletion';
  return `${count(left, 'day')} until permanent deletion`;
}
