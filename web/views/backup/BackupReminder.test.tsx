// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { boardRecord } from '../../board/testing/fakeApi';
import { BackupReminder } from './BackupReminder';
import { DAY_MS } from './backupText';

const m = vi.hoisted(() => ({ check: vi.fn() }));
vi.mock('../../ipc/ipc', async (orig) => {
  const real = await orig<typeof import('../../ipc/ipc')>();
  return { ...real, lastBackupCheck: m.check };
});

const NOW = Date.UTC(2026, 11, 14, 9, 0);
const HOUR = 3_600_000;
const settle = () => act(async () => {});
const banner = () => screen.queryByText('Backup Reminder')?.closest('.bk-reminder') ?? null;
const never = { days_since: -1, last_backup_ms: null, never: true, should_remind: true };
const ago = (days: number) => ({ last_backup_ms: NOW - days * DAY_MS, never: false });

// One project, made well before any reminder could be due.
const project = { ...boardRecord('p1', 'Riverside'), created_at: NOW - 90 * DAY_MS };

beforeEach(() => {
  m.check.mockReset();
  localStorage.clear();
  useBoard.setState({ boards: [project], archivedBoards: [] });
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('BackupReminder', () => {
  it.each([
    ['no backup ever', never, null, "You haven't backed up your projects yet."],
    ['a backup 45 days ago', ago(45), null, "It's been 45 days since your last backup."],
    ['a backup 120 days ago', ago(120), null, "You haven't backed up your projects yet."],
    ['a backup 29 days ago', ago(29), null, null],
    ['a reminder put off 6 days ago', never, NOW - 6 * DAY_MS, null],
    ['a reminder put off 7 days ago', never, NOW - 7 * DAY_MS, "You haven't backed up"],
  ])('%s', async (_, check, snoozedAt, text) => {
    if (snoozedAt !== null) localStorage.setItem('backupReminderDismissed', String(snoozedAt));
    m.check.mockResolvedValue(check);
    render(<BackupReminder />);
    await settle();
    if (text === null) expect(banner()).toBeNull();
    else expect(banner()?.textContent).toContain(text);
  });

  // A fresh install has nothing to back up; its first project, even one made an hour ago,
  // has never been backed up.
  it.each([
    ['no project', [], [], false],
    ['a project made an hour ago', [{ ...project, created_at: NOW - HOUR }], [], true],
    ['only an archived project', [], [{ ...project, archived: 1 as const }], true],
  ])('with %s and no backup', async (_, boards, archivedBoards, shown) => {
    useBoard.setState({ boards, archivedBoards });
    m.check.mockResolvedValue(never);
    render(<BackupReminder />);
    await settle();
    if (shown) expect(banner()?.textContent).toContain("You haven't backed up your projects yet.");
    else expect(banner()).toBeNull();
  });

  it('appears once the first project arrives in the list', async () => {
    useBoard.setState({ boards: [], archivedBoards: [] });
    m.check.mockResolvedValue(never);
    render(<BackupReminder />);
    await settle();
    expect(banner()).toBeNull();
    act(() => useBoard.setState({ boards: [{ ...project, created_at: NOW }] }));
    await settle();
    expect(banner()?.textContent).toContain("You haven't backed up your projects yet.");
  });

  it('names the settings tab by its title', async () => {
    m.check.mockResolvedValue(never);
    render(<BackupReminder />);
    await settle();
    expect(banner()?.textContent).toContain('Settings → Backup / Restore');
  });

  it('puts itself off for seven days, remembered in local storage', async () => {
    m.check.mockResolvedValue(never);
    const first = render(<BackupReminder />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Remind me in 7 days' }));
    expect(banner()).toBeNull();
    expect(localStorage.getItem('backupReminderDismissed')).toBe(String(NOW));

    // a restart a day later stays quiet; a week later it asks again
    first.unmount();
    vi.setSystemTime(NOW + DAY_MS);
    const second = render(<BackupReminder />);
    await settle();
    expect(banner()).toBeNull();
    second.unmount();
    vi.setSystemTime(NOW + 7 * DAY_MS);
    render(<BackupReminder />);
    await settle();
    expect(banner()).not.toBeNull();
  });

  it('opens the backup tab from "Backup Now"', async () => {
    m.check.mockResolvedValue(ago(31));
    const opened: unknown[] = [];
    const onOpen = (e: Event) => opened.push((e as CustomEvent).detail);
    window.addEventListener('velora:open-settings', onOpen);
    render(<BackupReminder />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Backup Now' }));
    window.removeEventListener('velora:open-settings', onOpen);
    expect(opened).toEqual([{ tab: 'backup' }]);
    expect(banner()).toBeNull();
    expect(localStorage.getItem('backupReminderDismissed')).toBeNull();
  });

  it('checks again every hour, and a failed check only reaches the console', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    m.check.mockRejectedValueOnce('database is locked').mockResolvedValue(ago(29));
    render(<BackupReminder />);
    await settle();
    expect(warn).toHaveBeenCalledWith('Failed to check backup:', 'database is locked');
    expect(banner()).toBeNull();

    await act(async () => {
      vi.advanceTimersByTime(HOUR);
    });
    expect(m.check).toHaveBeenCalledTimes(2);
    expect(banner()).toBeNull();

    // a day later the same backup is 30 days old
    vi.setSystemTime(NOW + DAY_MS);
    await act(async () => {
      vi.advanceTimersByTime(HOUR);
    });
    expect(banner()?.textContent).toContain("It's been 30 days since your last backup.");
  });
});
