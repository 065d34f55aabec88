// The rules and sentences of the backup tab, the reminder banner and the project-file actions:
// plain functions over the backend's answers, so they can be checked by tables.

export const DAY_MS = 86_400_000;
export const REMIND_AFTER_DAYS = 30;
export const SNOOZE_DAYS = 7;
export const DEFAULT_INTERVAL = 7;
export const INTERVALS: readonly [number, string][] = [
  [1, 'Every day'],
  [3, '3 days'],
  [7, '7 days'],
  [14, '14 days'],
];
export const PREVIEW_NAMES = 12;
export const SNOOZE_KEY = 'backupReminderDismissed';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A positive whole number written in decimal, else null. */
export function positiveInt(text: string | null | undefined): number | null {
  if (typeof text !== 'string' || !/^\d+$/.test(text.trim())) return null;
  const n = Number(text.trim());
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}

export interface BackupSettings {
  enabled: boolean;
  days: number;
  /** The stored interval is one the tab offers. */
  daysOffered: boolean;
  last: number | null;
}

export function readBackupSettings(
  enabled: string | null,
  days: string | null,
  last: string | null,
): BackupSettings {
  const n = positiveInt(days) ?? DEFAULT_INTERVAL;
  return {
    enabled: enabled === 'true',
    days: n,
    daysOffered: INTERVALS.some(([d]) => d === n),
    last: positiveInt(last),
  };
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** The proposed file name of a backup made at `now`, dated in UTC. */
export function backupFileName(now: number): string {
  const d = new Date(now);
  return `Velora-Backup-${pad(d.getUTCFullYear(), 4)}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}.zip`;
}

export function dateTimeText(ms: number): string {
  return new Date(ms).toLocaleString('en-GB');
}

export function wholeDaysSince(ms: number, now: number): number {
  return Math.floor((now - ms) / DAY_MS);
}

export function lastBackupLine(last: number | null, now: number): string {
  if (last === null) return 'No backup has run yet on this device.';
  const days = Math.max(0, wholeDaysSince(last, now));
  return `✓ Last successful backup: ${dateTimeText(last)} (${days} day(s) ago)`;
}

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function backupDoneText(result: unknown): string {
  const r = isObj(result) ? result : {};
  return (
    `Backed up ${count(r.exported)} of ${count(r.total)} project(s), ${count(r.notes)} note(s) and ` +
    `${count(r.programmes)} programme(s) to ${typeof r.path === 'string' ? r.path : ''}`
  );
}

export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('\\'), path.lastIndexOf('/')) + 1);
}

export interface InspectionPreview {
  file: string;
  count: number;
  summary: string;
  names: string[];
  more: string | null;
}

export function inspectionPreview(path: string, inspection: unknown): InspectionPreview {
  const r = isObj(inspection) ? inspection : {};
  const manifest = isObj(r.manifest) ? r.manifest : {};
  const projects = Array.isArray(r.projects) ? r.projects.map(String) : [];
  const total = count(r.project_count);
  let summary = `Contains ${total} project(s)`;
  if (typeof manifest.notes === 'number') summary += ` · ${manifest.notes} note(s)`;
  if (typeof manifest.programmes === 'number') summary += ` · ${manifest.programmes} programme(s)`;
  if (typeof manifest.created_at === 'number') {
    summary += ` · taken ${dateTimeText(manifest.created_at)}`;
  }
  const rest = projects.length - PREVIEW_NAMES;
  return {
    file: fileNameOf(path),
    count: total,
    summary,
    names: projects.slice(0, PREVIEW_NAMES),
    more: rest > 0 ? `...and ${rest} more` : null,
  };
}

export function restoreConfirmText(projects: number): string {
  return (
    `${projects} project(s) will be added alongside your existing projects. ` +
    'Nothing currently in the application will be deleted or overwritten.'
  );
}

/** What a finished restore says, before the sentence about the reloaded project list. */
export function restoreDoneText(result: unknown): string {
  const r = isObj(result) ? result : {};
  const parts = [`${count(r.projects_restored)} project(s)`];
  if (count(r.notes_restored) !== 0) parts.push(`${count(r.notes_restored)} note(s)`);
  if (count(r.programmes_restored) !== 0) {
    parts.push(`${count(r.programmes_restored)} programme(s)`);
  }
  let text = `Restored ${parts.join(', ')}.`;
  if (count(r.notes_skipped) !== 0) {
    text += ` ${count(r.notes_skipped)} note(s) were already present and left alone.`;
  }
  const failed = Array.isArray(r.projects_failed) ? r.projects_failed.map(String) : [];
  if (failed.length > 0) text += ` Could not restore: ${failed.join(', ')}.`;
  return text;
}

export const RELOADED = ' Your project list has been refreshed.';
export const NOT_RELOADED = ' Reopen the application to see the restored projects.';

/** The reminder's day count from `last_backup_check`, or null when no reminder is due. With no
 *  project kept there is nothing to back up, so nothing to remind of; a project that has never
 *  been backed up is reminded of at once. */
export function reminderDays(check: unknown, now: number, hasProjects: boolean): number | null {
  // An answer of another shape (the preview backend's null) is no reason to nag.
  if (!isObj(check) || !('last_backup_ms' in check) || !hasProjects) return null;
  const last = check.last_backup_ms;
  if (typeof last !== 'number') return 999;
  const days = wholeDaysSince(last, now);
  return days >= REMIND_AFTER_DAYS ? days : null;
}

/** The user chose "Remind me in 7 days" less than seven whole days ago. */
export function snoozed(stored: string | null, now: number): boolean {
  const at = positiveInt(stored);
  return at !== null && wholeDaysSince(at, now) < SNOOZE_DAYS;
}

export function reminderText(days: number): string {
  return days > 100
    ? "You haven't backed up your projects yet."
    : `It's been ${days} days since your last backup.`;
}

/** A project file's name: the board's name without the characters a file name cannot hold. */
export function projectFileName(boardName: string): string {
  const name = boardName
    .replace(/[\\/:*?"<>|]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  return `${name || 'Project'}.velora`;
}
