// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_reachability } from '../../team-server/reachability';
import { install_fake_fetch, type FakeRequest } from '../../team-server/tests/fakeFetch';
import { BackupsTab } from './BackupsTab';

let calls: FakeRequest[] = [];
let policy: Record<string, unknown> = {};
const setError = vi.fn();
const backups = {
  directory: '/srv/velora/backups',
  next_run_at: null,
  backups: [
    { id: 'f1', kind: 'scheduled', status: 'failed', error: 'disk full', started_at: 3 },
    {
      id: 'b2',
      kind: 'manual',
      status: 'ok',
      started_at: 2,
      bytes: 1536,
      sha256: '0123456789abcdef0123',
      boards: 4,
      items: 20,
    },
  ],
};

function serve(p: Record<string, unknown>) {
  policy = { can_edit: true, ...p };
  calls = install_fake_fetch((req) => {
    if (req.path === '/api/admin/backups') return { body: backups };
    if (req.path === '/api/policy') return { body: policy };
    if (req.path === '/api/admin/policy') {
      policy = { ...policy, ...(req.body as object) };
      return { body: policy };
    }
    return { body: { ok: true } };
  });
}
const patches = () => calls.filter((c) => c.method === 'PATCH').map((c) => c.body);
const settle = () => act(async () => {});
async function show(p: Record<string, unknown>) {
  serve(p);
  render(
    <BackupsTab
      me={{ id: 'o', email: 'o@x.test', role: 'owner' } as never}
      setError={setError}
      setBusy={() => {}}
    />,
  );
  await settle();
}
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
async function type_and_leave(label: string, text: string) {
  fireEvent.change(field(label), { target: { value: text } });
  fireEvent.blur(field(label));
  await settle();
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.user', JSON.stringify({ id: 'o', role: 'owner' }));
  reset_reachability();
  setError.mockReset();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('backups and retention tab', () => {
  it('lists backups with the last good one, its size and checksum, and downloads under the backup name', async () => {
    const saved: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      saved.push(this.download);
    });
    URL.createObjectURL = vi.fn(() => 'blob:backup');
    URL.revokeObjectURL = vi.fn();
    await show({});
    expect(screen.getByText(/projects, 20 items\./).textContent).toContain('1.5 KB, 4');
    expect(screen.getByText('Failed')).toBeTruthy();
    expect(screen.getByText('disk full')).toBeTruthy();
    expect(screen.getByText('0123456789abcdef…')).toBeTruthy();
    const buttons = screen.getAllByRole('button', { name: 'Download' });
    expect(buttons).toHaveLength(1);
    fireEvent.click(buttons[0]);
    await settle();
    expect(calls.at(-1)?.path).toBe('/api/admin/backups/b2/download');
    expect(saved).toEqual(['velora-backup-b2.json']);
  });

  it('saves a time typed as 25:75 as 23:59 with the computer’s offset, in one request', async () => {
    vi.spyOn(Date.prototype, 'getTimezoneOffset').mockReturnValue(-60);
    await show({ backup_hour: 2, backup_minute: 0 });
    await type_and_leave('Time', '25:75');
    expect(patches()).toEqual([{ backup_hour: 23, backup_minute: 59, backup_tz_offset_min: 60 }]);
    expect(field('Time').value).toBe('23:59');
    // The same time again changes nothing.
    await type_and_leave('Time', '23:59');
    expect(patches()).toHaveLength(1);
  });

  it('refuses to untoggle the last backup day and saves nothing', async () => {
    await show({ backup_days: '3' });
    fireEvent.click(screen.getByRole('button', { name: 'Wed' }));
    await settle();
    expect(patches()).toEqual([]);
    expect(screen.getByRole('alert').textContent).toBe(
      'Choose at least one day, or turn scheduled backups off.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Fri' }));
    await settle();
    expect(patches()).toEqual([{ backup_days: '35' }]);
  });

  it('saves a number field on leaving only when its whole value changed, and marks it saved', async () => {
    await show({ recycle_bin_days: 3 });
    await type_and_leave('Recycle bin (days)', '3.7');
    expect(patches()).toEqual([]);
    await type_and_leave('Recycle bin (days)', '-4');
    expect(patches()).toEqual([{ recycle_bin_days: 0 }]);
    expect(screen.getByText(/destroyed permanently after this\. · saved/)).toBeTruthy();
  });

  it('shows a refused setting and keeps the shown value', async () => {
    await show({ audit_retention_days: 5 });
    install_fake_fetch((req) =>
      req.method === 'PATCH'
        ? { status: 400, body: { error: 'The value of audit_retention_days is out of range.' } }
        : { body: req.path === '/api/policy' ? policy : backups },
    );
    await type_and_leave('Activity log (days)', '99999');
    expect(setError).toHaveBeenCalledWith('The value of audit_retention_days is out of range.');
    expect(field('Activity log (days)').value).toBe('5');
  });

  it('offers no controls without can_edit', async () => {
    await show({ can_edit: false });
    expect(screen.getByText('These are set by an administrator.')).toBeTruthy();
    expect(
      (screen.getByRole('button', { name: 'Back up now' }) as HTMLButtonElement).disabled,
    ).toBe(true);
    expect(field('Keep for (days)').disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Mon' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
