// @vitest-environment jsdom
import { beforeEach, expect, it, vi } from 'vitest';
import { fresh_offline_page, go_offline, run } from '../../team-server/offline/tests/harness';
import { fake_server } from '../../team-server/routing/tests/fakeServer';
import { confirm } from '../../ui/Dialog';
import { may_sign_out } from './signOutCheck';

vi.mock('../../ui/Dialog', () => ({ confirm: vi.fn(async () => false) }));
vi.mock('../../team-server/reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
}));

beforeEach(() => fresh_offline_page());

it('signs out at once with nothing waiting, and asks first with changes waiting', async () => {
  expect(await may_sign_out()).toBe(true);
  expect(confirm).not.toHaveBeenCalled();
  fake_server();
  go_offline();
  await run('note_delete', { id: 'n1' });
  await run('note_delete', { id: 'n2' });
  expect(await may_sign_out()).toBe(false);
  expect(confirm).toHaveBeenCalledWith(
    '2 offline changes have not been sent. Signing out deletes them from this computer.',
    { confirmText: 'Sign out anyway', danger: true },
  );
});
