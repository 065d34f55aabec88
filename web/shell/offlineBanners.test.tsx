// @vitest-environment jsdom
// The connection banner and the sync banner, shown together while offline, over the real
// offline copy.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { cache } from '../team-server/offline/offlineState';
import { fresh_offline_page, go_offline } from '../team-server/offline/tests/harness';
import { reset_sync_state, set_sync_state } from '../team-server/sync/syncState';
import { ConnectionBanner } from '../views/offline/ConnectionBanner';
import { last_synced_text } from '../views/offline/offlineTexts';
import { SyncBanner } from './SyncBanner';

vi.mock('../team-server/reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
  probe_now: async () => true,
}));

beforeEach(() => fresh_offline_page());
afterEach(() => {
  cleanup();
  reset_sync_state();
});

it('stacked with the sync banner, names the same last sync: the later of the copy and the board', () => {
  const boardFetch = Date.now() - 30 * 60_000;
  const copyRead = boardFetch - 3 * 3_600_000;
  cache.set('__at', copyRead);
  go_offline();
  set_sync_state({ phase: 'offline', boardId: 'b1', lastFetchedAt: boardFetch });
  render(
    <>
      <ConnectionBanner />
      <SyncBanner />
    </>,
  );
  const when = last_synced_text(boardFetch)!;
  const said = screen
    .getAllByRole('status')
    .map((b) => (b.textContent ?? '').match(/last synced (\w+, \d+ \w+ \d+, \d+:\d+)/i)?.[1]);
  expect(said).toEqual([when, when]);
  reset_sync_state();
});
