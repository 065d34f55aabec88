// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { reset_sync_state, set_sync_state } from '../team-server/sync/syncState';
import { SyncBanner } from './SyncBanner';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 2, 10, 15, 0, 0));
  reset_sync_state();
});
afterEach(() => {
  cleanup();
  reset_sync_state();
  vi.useRealTimers();
});

it('shows only while offline, with the last sync as the connection banner says it', async () => {
  const { container } = render(<SyncBanner />);
  expect(container.textContent).toBe('');
  act(() => set_sync_state({ phase: 'offline', boardId: 'b1', lastFetchedAt: 0 }));
  expect(container.textContent).toBe(
    'Working offline — your changes are saved on this device.Not synced yet',
  );
  act(() => set_sync_state({ lastFetchedAt: Date.now() - 45_000 }));
  expect(container.textContent).toContain('Last synced Tue, 10 Mar 2026, 14:59');
  act(() => set_sync_state({ phase: 'online' }));
  expect(container.textContent).toBe('');
});
