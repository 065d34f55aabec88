// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BackupTab } from './BackupTab';

const m = vi.hoisted(() => ({
  settings: new Map<string, string>(),
  load: vi.fn(),
  save: vi.fn(),
  pickSave: vi.fn(),
  pickOpen: vi.fn(),
  invoke: vi.fn(),
  listBoards: vi.fn(),
  confirm: vi.fn(),
}));

vi.mock('../../ipc/ipc', async (orig) => {
  const real = await orig<typeof import('../../ipc/ipc')>();
  return {
    ...real,
    loadSetting: m.load,
    saveSetting: m.save,
    pickSavePath: m.pickSave,
    pickOpenPath: m.pickOpen,
    backendInvoke: m.invoke,
    api: { ...real.api, listBoards: m.listBoards },
  };
});
vi.mock('../../ui/Dialog', () => ({ confirm: m.confirm }));

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole('button', { name });
const pressed = () =>
  screen
    .queryAllByRole('button', { pressed: true })
    .map((b) => b.textContent)
    .filter((t) => !t?.startsWith('Automatic'));

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  for (const f of Object.values(m)) if (typeof f === 'function') f.mockReset();
  m.settings.clear();
  m.load.mockImplementation(async (k: string) => m.settings.get(k) ?? null);
  m.save.mockImplementation(async (k: string, v: string) => void m.settings.set(k, v));
  m.listBoards.mockResolvedValue([]);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(Date.UTC(2026, 11, 14, 9, 30));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('automatic backup', () => {
  it.each([
    ['nothing stored', {}, 'Automatic backup is OFF', []],
    ['on with no interval', { auto_backup_enabled: 'true' }, 'Automatic backup is ON', ['7 days']],
    [
      'on every 14 days',
      { auto_backup_enabled: 'true', auto_backup_days: '14' },
      'Automatic backup is ON',
      ['14 days'],
    ],
    [
      'an interval the tab does not offer',
      { auto_backup_enabled: 'true', auto_backup_days: '5' },
      'Automatic backup is ON',
      [],
    ],
    ['"TRUE" is not on', { auto_backup_enabled: 'TRUE' }, 'Automatic backup is OFF', []],
  ])('%s', async (_, stored, toggle, selected) => {
    for (const [k, v] of Object.entries(stored)) m.settings.set(k, v);
    render(<BackupTab />);
    await settle();
    expect(button(toggle)).toBeTruthy();
    expect(pressed()).toEqual(selected);
  });

  it('saves the switch and the interval, stores nothing until one is picked, and says so', async () => {
    render(<BackupTab />);
    await settle();
    fireEvent.click(button('Automatic backup is OFF'));
    await settle();
    expect(m.save.mock.calls).toEqual([['auto_backup_enabled', 'true']]);
    expect(screen.getByRole('status').textContent).toBe('Saved.');
    expect(pressed()).toEqual(['7 days']);

    fireEvent.click(button('3 days'));
    await settle();
    expect(m.settings.get('auto_backup_days')).toBe('3');
    expect(pressed()).toEqual(['3 days']);

    m.save.mockRejectedValueOnce('database is locked');
    fireEvent.click(button('Automatic backup is ON'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('Could not save: database is locked');
  });

  it('treats a setting it cannot read as empty', async () => {
    m.settings.set('auto_backup_days', '3');
    m.load.mockImplementation(async (k: string) => {
      if (k === 'auto_backup_enabled') throw new Error('no such table: settings');
      return m.settings.get(k) ?? null;
    });
    render(<BackupTab />);
    await settle();
    expect(button('Automatic backup is OFF')).toBeTruthy();
    expect(screen.getByText('No backup has run yet on this device.')).toBeTruthy();
  });
});

describe('back up now', () => {
  it('writes where the user chose, reports the counts and the new last backup', async () => {
    m.settings.set('last_auto_backup', String(Date.UTC(2026, 10, 1, 8, 0)));
    const run = deferred<unknown>();
    m.pickSave.mockResolvedValue('/home/me/Velora-Backup-20261214.zip');
    m.invoke.mockReturnValue(run.promise);
    render(<BackupTab />);
    await settle();
    expect(
      screen.getByText('✓ Last successful backup: 01/11/2026, 08:00:00 (43 day(s) ago)'),
    ).toBeTruthy();

    fireEvent.click(button('Back up now...'));
    await settle();
    expect(m.pickSave).toHaveBeenCalledWith('Velora-Backup-20261214.zip', {
      name: 'Zip archive',
      extensions: ['zip'],
    });
    expect(m.invoke).toHaveBeenCalledWith('bulk_backup_all', {
      destPath: '/home/me/Velora-Backup-20261214.zip',
    });
    // one operation at a time
    for (const b of screen.getAllByRole('button'))
      expect((b as HTMLButtonElement).disabled).toBe(true);

    m.settings.set('last_auto_backup', String(Date.UTC(2026, 11, 14, 9, 30)));
    run.resolve({
      at: 1,
      exported: 3,
      total: 3,
      notes: 2,
      programmes: 1,
      path: '/home/me/Velora-Backup-20261214.zip',
    });
    await settle();
    expect(screen.getByRole('status').textContent).toBe(
      'Backed up 3 of 3 project(s), 2 note(s) and 1 programme(s) to /home/me/Velora-Backup-20261214.zip',
    );
    expect(
      screen.getByText('✓ Last successful backup: 14/12/2026, 09:30:00 (0 day(s) ago)'),
    ).toBeTruthy();
    expect((button('Back up now...') as HTMLButtonElement).disabled).toBe(false);
  });

  it('does nothing when the dialog is cancelled, and shows a failure in its own words', async () => {
    render(<BackupTab />);
    await settle();
    m.pickSave.mockResolvedValueOnce(null);
    fireEvent.click(button('Back up now...'));
    await settle();
    expect(m.invoke).not.toHaveBeenCalled();
    expect(screen.queryByRole('status')).toBeNull();

    m.pickSave.mockResolvedValueOnce('/nowhere/b.zip');
    m.invoke.mockRejectedValueOnce('There is nothing to back up yet.');
    fireEvent.click(button('Back up now...'));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'Backup failed: There is nothing to back up yet.',
    );
  });
});

describe('restore', () => {
  const names = Array.from({ length: 15 }, (_, i) => `Project ${String(i + 1).padStart(2, '0')}`);
  const inspection = {
    has_globals: true,
    manifest: { created_at: Date.UTC(2026, 11, 1, 18, 0), notes: 3, programmes: 1 },
    project_count: 15,
    projects: names,
  };

  async function choose(path = '/backups/Velora-Backup-20261201.zip') {
    render(<BackupTab />);
    await settle();
    m.pickOpen.mockResolvedValueOnce(path);
    fireEvent.click(button('Choose a backup file...'));
    await settle();
  }

  it('previews the file, asks, restores and reloads the project list', async () => {
    m.invoke.mockImplementation(async (name: string) =>
      name === 'inspect_backup'
        ? inspection
        : {
            projects_restored: 14,
            projects_failed: ['Project 15'],
            notes_restored: 0,
            notes_skipped: 3,
            programmes_restored: 1,
            programmes_skipped: 0,
          },
    );
    m.confirm.mockResolvedValue(true);
    await choose();
    expect(m.pickOpen).toHaveBeenCalledWith({ name: 'Velora backup', extensions: ['zip'] });
    expect(m.invoke).toHaveBeenCalledWith('inspect_backup', {
      srcPath: '/backups/Velora-Backup-20261201.zip',
    });
    const preview = screen.getByLabelText('Backup preview');
    expect(preview.textContent).toContain('Velora-Backup-20261201.zip');
    expect(preview.textContent).toContain(
      'Contains 15 project(s) · 3 note(s) · 1 programme(s) · taken 01/12/2026, 18:00:00',
    );
    expect(preview.querySelectorAll('li')).toHaveLength(12);
    expect(preview.textContent).toContain('...and 3 more');

    fireEvent.click(button('Restore this backup'));
    await settle();
    expect(m.confirm).toHaveBeenCalledWith('Restore this backup?', {
      body:
        '15 project(s) will be added alongside your existing projects. Nothing currently in ' +
        'the application will be deleted or overwritten.',
      confirmText: 'Restore',
    });
    expect(m.invoke).toHaveBeenLastCalledWith('restore_backup', {
      srcPath: '/backups/Velora-Backup-20261201.zip',
    });
    expect(m.listBoards).toHaveBeenCalled();
    expect(screen.getByRole('status').textContent).toBe(
      'Restored 14 project(s), 1 programme(s). 3 note(s) were already present and left alone. ' +
        'Could not restore: Project 15. Your project list has been refreshed.',
    );
    expect(screen.queryByLabelText('Backup preview')).toBeNull();
  });

  it('says to reopen the application when the project list cannot be reloaded', async () => {
    m.invoke.mockImplementation(async (name: string) =>
      name === 'inspect_backup' ? inspection : { projects_restored: 2 },
    );
    m.confirm.mockResolvedValue(true);
    m.listBoards.mockRejectedValue('database is locked');
    await choose();
    fireEvent.click(button('Restore this backup'));
    await settle();
    expect(screen.getByRole('status').textContent).toBe(
      'Restored 2 project(s). Reopen the application to see the restored projects.',
    );
  });

  it('shows the button as restoring while it runs', async () => {
    const run = deferred<unknown>();
    m.invoke.mockImplementation((name: string) =>
      name === 'inspect_backup' ? Promise.resolve(inspection) : run.promise,
    );
    m.confirm.mockResolvedValue(true);
    await choose();
    fireEvent.click(button('Restore this backup'));
    await settle();
    expect((button('Restoring...') as HTMLButtonElement).disabled).toBe(true);
    expect((button('Choose a backup file...') as HTMLButtonElement).disabled).toBe(true);
    run.reject('Nothing could be restored from that archive.');
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(
      'Restore failed: Nothing could be restored from that archive.',
    );
    // the preview stays so the user can try again or cancel
    expect(screen.getByLabelText('Backup preview')).toBeTruthy();
    fireEvent.click(button('Cancel'));
    expect(screen.queryByLabelText('Backup preview')).toBeNull();
  });

  it.each([
    ['the user declines', true, false],
    ['the file cannot be read', false, true],
  ])('restores nothing when %s', async (_, readable, confirmed) => {
    m.invoke.mockImplementation(async (name: string) => {
      if (name !== 'inspect_backup') return {};
      if (!readable) throw 'That file is not a valid Velora backup (.zip) archive.';
      return inspection;
    });
    m.confirm.mockResolvedValue(confirmed);
    await choose('/tmp/notes.txt');
    if (readable) {
      fireEvent.click(button('Restore this backup'));
      await settle();
      expect(screen.getByLabelText('Backup preview')).toBeTruthy();
    } else {
      expect(screen.getByRole('alert').textContent).toBe(
        'Could not read that file: That file is not a valid Velora backup (.zip) archive.',
      );
      expect(screen.queryByLabelText('Backup preview')).toBeNull();
    }
    expect(m.invoke).not.toHaveBeenCalledWith('restore_backup', expect.anything());
  });
});
