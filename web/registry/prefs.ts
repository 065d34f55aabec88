// The user's date format, read from the preference the settings page writes.

import { type DateFormat, getDateFormat } from '../board/cells';

export { type DateFormat, getDateFormat };

export const DATE_FORMAT_KEY = 'velora.dateFormat';

const pad2 = (n: number) => String(n).padStart(2, '0');

/** A time in ms as a local day in the user's date format; empty for no time. */
export function formatDate(ms: unknown, format: DateFormat = getDateFormat()): string {
  if (ms === null || ms === undefined || ms === '') return '';
  const n = typeof ms === 'number' ? ms : Number(ms);
  if (!Number.isFinite(n)) return '';
  const d = new Date(n);
  if (Number.isNaN(d.getTime())) return '';
  const y = String(d.getFullYear()).padStart(4, '0');
  const m = pad2(d.getMonth() + 1);
  const day = pad2(d.getDate());
  return format === 'YYYY-MM-DD' ? `${y}-${m}-${day}` : `${day}-${m}-${y}`;
}

/** "YYYY-MM-DD" of a local day, as a native date input wants it. */
export function isoDay(ms: number | null | undefined): string {
  return typeof ms === 'number' && Number.isFinite(ms) ? formatDate(ms, 'YYYY-MM-DD') : '';
}

/** Local midnight of a "YYYY-MM-DD" text, or null. */
export function parseIsoDay(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const d = new Date(2000, 0, 1);
  d.setFullYear(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  d.setHours(0, 0, 0, 0);
  return Number.isNaN(d.getTime()) ? null : d.getTime();
}
