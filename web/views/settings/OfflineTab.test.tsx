// @vitest-environment jsdom
// Settings → Offline over the real offline copy: the project list and its Keep boxes.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { sync_offline_copy } from '../../team-server/offline/syncPass';
import {
  fresh_offline_page,
  go_offline,
  go_online,
  run,
  server_board,
} from '../../team-server/offline/tests/harness';
import { fake_server } from '../../team-server/routing/tests/fakeServer';
import { OfflineTab, size_text } from './OfflineTab';

vi.mock('../../team-server/reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
}));

beforeEach(() => fresh_offline_page());
afterEach(() => cleanup());

it.each([
  [0, '—'],
  [512, '512 B'],
  [1023, '1023 B'],
  [1024, '1 KB'],
  [12_700, '12 KB'],
  [1_048_575, '1024 KB'],
  [1_048_576, '1.0 MB'],
  [209_715_200, '200.0 MB'],
  [5_368_709_120, '5120.0 MB'],
])('%i bytes read %s', (n, text) => expect(size_text(n)).toBe(text));

it('switches a project to online only, and refuses while it has changes waiting', async () => {
  fake_server({
    'GET /api/boards': [
      { id: 'b1', name: 'Launch', workspace_id: 'w1', version: 1 },
      { id: 'b2', name: 'Hiring', workspace_id: 'w1', version: 1 },
    ],
    'GET /api/boards/b1': server_board('b1'),
    'GET /api/boards/b2': server_board('b2'),
  });
  await sync_offline_copy();
  go_offline();
  await run('set_cell', { boardId: 'b2', itemId: 'i1', columnId: 'c1', value: 1 });
  go_online();
  render(<OfflineTab />);
  const row = (name: string) => screen.getByText(name).closest('tr')!.textContent;
  expect(row('Launch')).toMatch(/Saved/);
  expect(row('Hiring')).toMatch(/1 waiting/);

  fireEvent.click(screen.getByLabelText('Keep Launch offline'));
  await waitFor(() => expect(row('Launch')).toBe('Launch—Online only'));
  fireEvent.click(screen.getByLabelText('Keep Hiring offline'));
  expect(
    await screen.findByText(
      'This project has 1 offline change waiting to be sent. Reconnect and send them first.',
    ),
  ).toBeTruthy();
  act(() => void window.dispatchEvent(new CustomEvent('velora:offline-queue')));
  expect(row('Hiring')).toMatch(/1 waiting/);
});
