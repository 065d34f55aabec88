import { afterEach, describe, expect, it } from 'vitest';
import {
  DAY_MS,
  backupDoneText,
  backupFileName,
  inspectionPreview,
  lastBackupLine,
  projectFileName,
  readBackupSettings,
  reminderDays,
  reminderText,
  restoreDoneText,
  snoozed,
} from './backupText';

const NOW = Date.UTC(2026, 11, 14, 12, 0, 0);

describe('readBackupSettings', () => {
  it.each([
    // enabled, days, last -> enabled, days, offered, last
    ['true', '3', '1700000000000', true, 3, true, 1_700_000_000_000],
    ['TRUE', '14', null, false, 14, true, null],
    ['1', null, '0', false, 7, true, null],
    [null, '5', '-20', false, 5, false, null],
    ['true', '0', 'abc', true, 7, true, null],
    ['true', '-3', '', true, 7, true, null],
    ['true', '3.5', '12.5', true, 7, true, null],
    ['true', ' 14 ', ' 42 ', true, 14, true, 42],
    ['true', '99999999999999999999', null, true, 7, true, null],
  ] as const)('%j %j %j', (enabled, days, last, on, n, offered, at) => {
    expect(readBackupSettings(enabled, days, last)).toEqual({
      enabled: on,
      days: n,
      daysOffered: offered,
      last: at,
    });
  });
});

describe('backupFileName', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it.each([
    [Date.UTC(2026, 0, 5, 23, 59), 'Velora-Backup-20260105.zip'],
    [Date.UTC(2026, 11, 31, 0, 0), 'Velora-Backup-20261231.zip'],
    [Date.UTC(987, 6, 1), 'Velora-Backup-09870701.zip'],
  ])('%i -> %s', (ms, name) => {
    expect(backupFileName(ms)).toBe(name);
  });

  it('dates the file in UTC, so half past midnight east of Greenwich is still yesterday', () => {
    process.env.TZ = 'Europe/Berlin';
    const halfPastMidnight = new Date(2026, 2, 5, 0, 30).getTime();
    expect(new Date(halfPastMidnight).getDate()).toBe(5);
    expect(backupFileName(halfPastMidnight)).toBe('Velora-Backup-20260304.zip');
  });
});

describe('lastBackupLine', () => {
  it.each([
    [null, 'No backup has run yet on this device.'],
    [NOW - 3 * DAY_MS - 1, '✓ Last successful backup: 11/12/2026, 11:59:59 (3 day(s) ago)'],
    [NOW - DAY_MS + 1, '✓ Last successful backup: 13/12/2026, 12:00:00 (0 day(s) ago)'],
    // a clock that went back never shows a negative count
    [NOW + 5 * DAY_MS, '✓ Last successful backup: 19/12/2026, 12:00:00 (0 day(s) ago)'],
  ])('%j', (last, line) => {
    expect(lastBackupLine(last, NOW)).toBe(line);
  });
});

describe('result sentences', () => {
  it('tells what a backup wrote and where', () => {
    expect(
      backupDoneText({
        at: 1,
        exported: 2,
        total: 3,
        notes: 4,
        programmes: 0,
        path: '/home/me/Velora-Backup-20261214.zip',
      }),
    ).toBe(
      'Backed up 2 of 3 project(s), 4 note(s) and 0 programme(s) to /home/me/Velora-Backup-20261214.zip',
    );
  });

  it.each([
    [
      'every part',
      {
        projects_restored: 2,
        notes_restored: 3,
        programmes_restored: 1,
        notes_skipped: 0,
        projects_failed: [],
      },
      'Restored 2 project(s), 3 note(s), 1 programme(s).',
    ],
    [
      'every note already there',
      { projects_restored: 1, notes_restored: 0, programmes_restored: 0, notes_skipped: 4 },
      'Restored 1 project(s). 4 note(s) were already present and left alone.',
    ],
    [
      'failed projects',
      {
        projects_restored: 0,
        notes_restored: 2,
        programmes_restored: 0,
        notes_skipped: 1,
        projects_failed: ['Plan', 'Budget'],
      },
      'Restored 0 project(s), 2 note(s). 1 note(s) were already present and left alone. ' +
        'Could not restore: Plan, Budget.',
    ],
    ['an answer of the wrong shape', 'odd', 'Restored 0 project(s).'],
  ])('restore: %s', (_, result, text) => {
    expect(restoreDoneText(result)).toBe(text);
  });
});

describe('inspectionPreview', () => {
  const names = (n: number) =>
    Array.from({ length: n }, (_, i) => `P${String(i).padStart(2, '0')}`);

  it('lists twelve names of fifteen and counts the others', () => {
    const p = inspectionPreview('C:\\Users\\me\\Backups/old\\Velora-Backup-20261201.zip', {
      has_globals: true,
      manifest: { created_at: Date.UTC(2026, 11, 1, 9, 5), notes: 4, programmes: 2 },
      project_count: 15,
      projects: names(15),
    });
    expect(p).toEqual({
      file: 'Velora-Backup-20261201.zip',
      count: 15,
      summary: 'Contains 15 project(s) · 4 note(s) · 2 programme(s) · taken 01/12/2026, 09:05:00',
      names: names(12),
      more: '...and 3 more',
    });
  });

  it.each([
    ['no manifest', null, 'Contains 2 project(s)'],
    ['a manifest without counts', { format: 'velora-full-backup' }, 'Contains 2 project(s)'],
    ['notes only', { notes: 0 }, 'Contains 2 project(s) · 0 note(s)'],
  ])('%s', (_, manifest, summary) => {
    const p = inspectionPreview('plain.zip', { manifest, project_count: 2, projects: ['A', 'B'] });
    expect(p.file).toBe('plain.zip');
    expect(p.summary).toBe(summary);
    expect(p.more).toBeNull();
  });
});

describe('the reminder', () => {
  it.each([
    ['never backed up, with projects', { last_backup_ms: null, never: true }, true, 999],
    ['never backed up, an answer without never', { last_backup_ms: null }, true, 999],
    ['never backed up, no project', { last_backup_ms: null, never: true }, false, null],
    ['45 days ago', { last_backup_ms: NOW - 45 * DAY_MS }, true, 45],
    [
      '45 days ago, every project since deleted',
      { last_backup_ms: NOW - 45 * DAY_MS },
      false,
      null,
    ],
    ['exactly 30 days ago', { last_backup_ms: NOW - 30 * DAY_MS }, true, 30],
    ['29 days ago', { last_backup_ms: NOW - 29 * DAY_MS }, true, null],
    ['29 days and 23 hours ago', { last_backup_ms: NOW - 30 * DAY_MS + 3_600_000 }, true, null],
    ['in the future', { last_backup_ms: NOW + DAY_MS }, true, null],
    ['no answer', null, true, null],
    ['an answer without the time', { never: true }, true, null],
  ])('%s', (_, check, hasProjects, days) => {
    expect(reminderDays(check, NOW, hasProjects)).toBe(days);
  });

  it.each([
    [999, "You haven't backed up your projects yet."],
    [101, "You haven't backed up your projects yet."],
    [100, "It's been 100 days since your last backup."],
    [45, "It's been 45 days since your last backup."],
  ])('text for %i days', (days, text) => {
    expect(reminderText(days)).toBe(text);
  });

  it.each([
    [null, false],
    ['', false],
    ['junk', false],
    [String(NOW - 6 * DAY_MS), true],
    [String(NOW - 7 * DAY_MS + 1), true],
    [String(NOW - 7 * DAY_MS), false],
    [String(NOW - 30 * DAY_MS), false],
  ])('snoozed since %j: %s', (stored, hidden) => {
    expect(snoozed(stored, NOW)).toBe(hidden);
  });
});

describe('projectFileName', () => {
  it.each([
    ['Plan', 'Plan.velora'],
    ['Q1/Q2: launch?', 'Q1 Q2 launch.velora'],
    ['  ', 'Project.velora'],
    ['..\\..', '.. ...velora'],
  ])('%j -> %j', (name, file) => {
    expect(projectFileName(name)).toBe(file);
  });
});
