// Notes board rules with no UI: colours, drafts, which cards show and in what order, and
// when leaving the editor keeps a draft.
import { plainTextOf } from '../../board/richText';

export interface NoteLink {
  board_id: string;
  item_id: string;
  label: string;
}

export interface Note {
  id: string;
  title: string;
  body: string;
  color: string;
  pinned: number | boolean;
  pos?: number;
  reminder_at: number | null;
  repeat: string | null;
  links: NoteLink[];
  created_at?: number;
  updated_at?: number;
  deleted_at?: number | null;
}

export interface Draft extends Note {
  _new?: boolean;
  _at: number;
}

export const NOTE_COLOURS: { key: string; color: string | null; name: string }[] = [
  { key: 'default', color: null, name: 'Default' },
  { key: 'yellow', color: '#FEF08A', name: 'Yellow' },
  { key: 'orange', color: '#FED7AA', name: 'Peach' },
  { key: 'pink', color: '#FBCFE8', name: 'Pink' },
  { key: 'purple', color: '#DDD6FE', name: 'Lilac' },
  { key: 'blue', color: '#BFDBFE', name: 'Sky' },
  { key: 'green', color: '#BBF7D0', name: 'Mint' },
  { key: 'teal', color: '#E5E7EB', name: 'Grey' },
  { key: 'red', color: '#FECACA', name: 'Rose' },
];

export const REPEATS: { value: string; label: string }[] = [
  { value: '', label: 'Never' },
  { value: 'daily', label: 'Daily' },
  { value: 'weekdays', label: 'Weekdays (Mon–Fri)' },
  { value: 'weekly', label: 'Weekly' },
  { value: 'monthly', label: 'Monthly' },
  { value: 'yearly', label: 'Yearly' },
];

export function colourOf(key: string | null | undefined): string | null {
  return NOTE_COLOURS.find((c) => c.key === key)?.color ?? null;
}

// A coloured card: its own background, dark text and a border of the colour darkened.
export function colourStyle(key: string | null | undefined, text = '#0B0F14') {
  const c = colourOf(key);
  if (!c) return undefined;
  return {
    background: c,
    color: text,
    borderColor: `color-mix(in srgb, ${c} 70%, black)`,
  };
}

export function repeatLabel(repeat: string | null | undefined): string {
  if (!repeat) return '';
  return REPEATS.find((r) => r.value === repeat)?.label ?? repeat;
}

export function isPinned(n: Pick<Note, 'pinned'>): boolean {
  return n.pinned === true || n.pinned === 1;
}

export function preview(body: string | null | undefined, max: number): string {
  return plainTextOf(body).slice(0, max);
}

// ---- drafts

export const DRAFTS_KEY = 'velora.note-drafts';
export const OPEN_KEY = 'velora.note-open';
export const NEW_KEY = 'velora.note-new';

export function readDrafts(): Record<string, Draft> {
  try {
    const raw = localStorage.getItem(DRAFTS_KEY);
    const v: unknown = raw ? JSON.parse(raw) : {};
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, Draft>) : {};
  } catch {
    return {};
  }
}

function writeDrafts(all: Record<string, Draft>): void {
  try {
    localStorage.setItem(DRAFTS_KEY, JSON.stringify(all));
  } catch {
    // a draft that cannot be kept is lost quietly, as the editor still holds it
  }
}

export function keepDraft(key: string, draft: Draft): void {
  writeDrafts({ ...readDrafts(), [key]: draft });
}

export function dropDraft(key: string): void {
  const all = readDrafts();
  if (!(key in all)) return;
  delete all[key];
  writeDrafts(all);
}

// ---- the list

export type Chip = 'all' | 'pinned' | 'reminders' | 'tagged' | 'deleted';

export function matchesSearch(n: Pick<Note, 'title' | 'body'>, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (!q) return true;
  return `${n.title ?? ''} ${plainTextOf(n.body)}`.toLowerCase().includes(q);
}

export function shownNotes(live: Note[], bin: Note[], chip: Chip, search: string): Note[] {
  const base = chip === 'deleted' ? bin : live;
  const kept = base.filter((n) => {
    if (!matchesSearch(n, search)) return false;
    if (chip === 'pinned') return isPinned(n);
    if (chip === 'reminders') return n.reminder_at != null;
    if (chip === 'tagged') return (n.links?.length ?? 0) > 0;
    return true;
  });
  return [...kept.filter(isPinned), ...kept.filter((n) => !isPinned(n))];
}

// Drafts of notes not yet created, shown before the cards under "All" and "Tagged".
export function newDrafts(drafts: Record<string, Draft>, chip: Chip, search: string) {
  if (chip !== 'all' && chip !== 'tagged') return [];
  return Object.entries(drafts)
    .filter(([, d]) => d && d._new && matchesSearch(d, search))
    .filter(([, d]) => chip === 'all' || (d.links?.length ?? 0) > 0)
    .map(([key, d]) => ({ key, draft: d }));
}

// The ids to send after dropping `from` onto `onto`: pinned first in their shown order, then
// the unpinned ones with `from` moved to the place of `onto`. Null when the move is not allowed.
export function reorderIds(shown: Note[], from: string, onto: string): string[] | null {
  if (from === onto) return null;
  const pinned = shown.filter(isPinned).map((n) => n.id);
  const rest = shown.filter((n) => !isPinned(n)).map((n) => n.id);
  const a = rest.indexOf(from);
  const b = rest.indexOf(onto);
  if (a < 0 || b < 0) return null;
  rest.splice(a, 1);
  rest.splice(b, 0, from);
  return [...pinned, ...rest];
}

// ---- the editor

export function blankNote(): Note {
  return {
    id: '',
    title: '',
    body: '',
    color: 'yellow',
    pinned: false,
    reminder_at: null,
    repeat: null,
    links: [],
  };
}

function sameLinks(a: NoteLink[], b: NoteLink[]): boolean {
  return JSON.stringify(a ?? []) === JSON.stringify(b ?? []);
}

export function noteChanged(now: Note, start: Note): boolean {
  return (
    (now.title ?? '') !== (start.title ?? '') ||
    (now.body ?? '') !== (start.body ?? '') ||
    (now.color ?? '') !== (start.color ?? '') ||
    (now.reminder_at ?? null) !== (start.reminder_at ?? null) ||
    (now.repeat ?? null) !== (start.repeat ?? null) ||
    isPinned(now) !== isPinned(start) ||
    !sameLinks(now.links, start.links)
  );
}

export type LeaveOutcome = 'drop' | 'close' | 'draft-new' | 'draft';

export function leaveOutcome(
  now: Note,
  start: Note,
  isNew: boolean,
  fromDraft: boolean,
): LeaveOutcome {
  if (isNew) {
    const empty =
      !now.title.trim() && !plainTextOf(now.body).trim() && (now.links?.length ?? 0) === 0;
    return empty ? 'drop' : 'draft-new';
  }
  if (!fromDraft && !noteChanged(now, start)) return 'close';
  return 'draft';
}

// "@proj" at the end of the body's text: the characters typed after the at sign.
export function mentionQuery(text: string): string | null {
  const m = /@([^@\n\r]{0,40})$/.exec(text);
  return m ? m[1] : null;
}

export function projectHits<T extends { name: string }>(boards: T[], query: string): T[] {
  const q = query.toLowerCase();
  return boards.filter((b) => b.name.toLowerCase().includes(q)).slice(0, 6);
}

// Local date-and-time field text for a time in ms, and back.
export function toLocalInput(ms: number | null | undefined): string {
  if (ms == null) return '';
  const d = new Date(ms);
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
}

export function fromLocalInput(text: string): number | null {
  if (!text) return null;
  const t = new Date(text).getTime();
  return Number.isFinite(t) ? t : null;
}

export function reminderText(ms: number): string {
  return new Date(ms).toLocaleString('en-GB', {
    weekday: 'short',
    day: 'numeric',
    month: 'short',
    hour: '2-digit',
    minute: '2-digit',
  });
}

export function dayMonth(ms: number | null | undefined): string {
  if (!ms) return '';
  return new Date(ms).toLocaleDateString('en-GB', { day: 'numeric', month: 'short' });
}

// Notes linked to a board (through an item or the project itself), pinned first, newest first.
export function projectNotes(notes: Note[], boardId: string): Note[] {
  return notes
    .filter((n) => (n.links ?? []).some((l) => l.board_id === boardId))
    .sort(
      (a, b) =>
        Number(isPinned(b)) - Number(isPinned(a)) || (b.updated_at ?? 0) - (a.updated_at ?? 0),
    );
}
