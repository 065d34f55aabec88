// Pure parts of the item drawer: its width, update times and initials.
import { graphemes } from '../../board/initials';
import { formatDateTime } from '../../board/cells';
import type { Column, Dependency, Id } from '../../board/types';
import { SHORT_MONTH_NAMES as MONTHS } from '../../board/months';

export const DRAWER_MIN = 480;
export const DRAWER_DEFAULT = 700;

// Dragging the left edge: at least 480 px, and always 120 px of the window left over.
export function drawerWidth(pointerX: number, windowWidth: number): number {
  return Math.max(DRAWER_MIN, Math.min(windowWidth - 120, windowWidth - pointerX));
}

// Times below 10^12 are seconds.
export function toMs(t: number): number {
  return t < 1_000_000_000_000 ? t * 1000 : t;
}

export function relativeTime(t: number, now: number = Date.now()): string {
  const ms = toMs(t);
  const s = (now - ms) / 1000;
  if (s < 45) return 'just now';
  const m = Math.round(s / 60);
  if (m < 60) return `${m}m ago`;
  const h = Math.round(s / 3600);
  if (h < 24) return `${h}h ago`;
  const d = Math.round(s / 86400);
  if (d < 7) return `${d}d ago`;
  if (s < 30 * 86400) return `${Math.round(s / (7 * 86400))}w ago`;
  const date = new Date(ms);
  return `${date.getDate()} ${MONTHS[date.getMonth()]} ${date.getFullYear()}`;
}

/** The full date and time, in the user's date format like every other date on screen. */
export function fullTime(t: number): string {
  return formatDateTime(toMs(t));
}

export function authorInitials(author: string): string {
  return graphemes(author || '')
    .slice(0, 2)
    .join('')
    .toUpperCase();
}

export const QUICK_TYPES = ['status', 'priority', 'people', 'timeline', 'date', 'number'];

// The first visible column of each quick type, in the order of the types.
export function quickFields(columns: Column[]): Column[] {
  const shown = columns.filter((c) => c.hidden === 0).sort((a, b) => a.pos - b.pos);
  const out: Column[] = [];
  for (const t of QUICK_TYPES) {
    const c = shown.find((x) => x.type === t);
    if (c) out.push(c);
  }
  return out;
}

export interface LinkRow {
  dir: 'after' | 'before';
  otherId: Id;
  type: string;
  lag: number;
  pred: Id;
  succ: Id;
}

// The item's links: "after" a predecessor when it is the successor, else "before".
export function linksOf(itemId: Id, deps: Dependency[]): LinkRow[] {
  const out: LinkRow[] = [];
  for (const d of deps) {
    if (d.succ_id === itemId) {
      out.push({
        dir: 'after',
        otherId: d.pred_id,
        type: d.type,
        lag: d.lag,
        pred: d.pred_id,
        succ: d.succ_id,
      });
    } else if (d.pred_id === itemId) {
      out.push({
        dir: 'before',
        otherId: d.succ_id,
        type: d.type,
        lag: d.lag,
        pred: d.pred_id,
        succ: d.succ_id,
      });
    }
  }
  return out;
}

export function lagText(lag: number): string {
  if (!lag) return '';
  return lag > 0 ? `+${lag}d` : `${lag}d`;
}

export function parseLag(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) && text.trim() !== '' ? n : 0;
}
