// The rules of the backups tab: the server's backup list read safely, sizes, the typed backup
// time, the chosen days and the whole-number fields. Plain functions, checked by tables.

export interface ServerBackup {
  id: string;
  kind: 'manual' | 'scheduled';
  status: string;
  started_at: number | null;
  finished_at: number | null;
  bytes: number;
  sha256: string | null;
  boards: number;
  items: number;
  error: string | null;
}

export interface BackupList {
  backups: ServerBackup[];
  directory: string;
  next_run_at: number | null;
}

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj => (v && typeof v === 'object' ? (v as Obj) : {});
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const time = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const text_or_null = (v: unknown) => (typeof v === 'string' ? v : null);

export function normalise_backups(raw: unknown): BackupList {
  const r = obj(raw);
  const list = Array.isArray(r.backups) ? r.backups : [];
  return {
    backups: list.map((x) => {
      const b = obj(x);
      return {
        id: String(b.id ?? ''),
        kind: b.kind === 'manual' ? 'manual' : 'scheduled',
        status: typeof b.status === 'string' ? b.status : 'unknown',
        started_at: time(b.started_at),
        finished_at: time(b.finished_at),
        bytes: num(b.bytes),
        sha256: text_or_null(b.sha256),
        boards: num(b.boards),
        items: num(b.items),
        error: text_or_null(b.error),
      };
    }),
    directory: typeof r.directory === 'string' ? r.directory : '',
    next_run_at: time(r.next_run_at),
  };
}

/** The first good backup in list order. */
export function last_good(list: ServerBackup[]): ServerBackup | null {
  return list.find((b) => b.status === 'ok') ?? null;
}

const UNITS = ['B', 'KB', 'MB', 'GB'];

/** 1536 → "1.5 KB", 20480 → "20 KB"; 0 or nothing → "—". */
export function size_text(bytes: number | null | undefined): string {
  if (!bytes || !Number.isFinite(bytes) || bytes <= 0) return '—';
  let v = bytes;
  let unit = 0;
  while (v >= 1024 && unit < UNITS.length - 1) {
    v /= 1024;
    unit += 1;
  }
  const shown = unit > 0 && v < 10 ? v.toFixed(1) : String(Math.round(v));
  return shown + ' ' + UNITS[unit];
}

const pad = (n: number) => String(n).padStart(2, '0');

export function time_text(hour: number, minute: number): string {
  return pad(hour) + ':' + pad(minute);
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

/** A typed time split at the colon and clamped; empty counts as 02:00. */
export function clamp_time(typed: string): { hour: number; minute: number } {
  const t = typed.trim() === '' ? '02:00' : typed.trim();
  const [h, m] = t.split(':');
  const hour = Number.parseInt(h ?? '', 10);
  const minute = Number.parseInt(m ?? '', 10);
  return {
    hour: clamp(Number.isNaN(hour) ? 0 : hour, 0, 23),
    minute: clamp(Number.isNaN(minute) ? 0 : minute, 0, 59),
  };
}

/** Minutes east of UTC of this computer's clock. */
export function tz_offset_min(at: Date = new Date()): number {
  return -at.getTimezoneOffset() || 0;
}

/** The days with `digit` toggled, sorted; null when that would leave none. */
export function toggle_day(days: string, digit: string): string | null {
  const set = new Set(days.split('').filter((d) => d >= '1' && d <= '7'));
  if (set.has(digit)) set.delete(digit);
  else set.add(digit);
  if (set.size === 0) return null;
  return [...set].sort().join('');
}

/** A number field's text as the whole number saved: floored, at least 0, 0 when not a number. */
export function whole_at_least_zero(text: string): number {
  const n = Number(text);
  return Number.isFinite(n) ? Math.max(0, Math.floor(n)) : 0;
}

/** "1 project, 3 items": how much a good backup holds, each count with its own number. */
export function contents_text(boards: number, items: number, join = ', '): string {
  const n = (count: number, word: string) => count + ' ' + word + (count === 1 ? '' : 's');
  return n(boards, 'project') + join + n(items, 'item');
}
