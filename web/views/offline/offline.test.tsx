// @vitest-environment jsdom
// The connection banner, the lock and the review dialog over the real offline copy.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cache, queue } from '../../team-server/offline/offlineState';
import {
  fresh_offline_page,
  go_offline,
  go_online,
  run,
  server_board,
} from '../../team-server/offline/tests/harness';
import {
  mark_reachable,
  mark_unreachable,
  reset_reachability,
} from '../../team-server/reachability';
import { fake_server } from '../../team-server/routing/tests/fakeServer';
import { ConnectionBanner } from './ConnectionBanner';
import { OfflineReview } from './OfflineReview';
import { field_clash_text, lock_texts, value_text, waiting_count } from './offlineTexts';

vi.mock('../../team-server/reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
  probe_now: async () => true,
}));

beforeEach(() => fresh_offline_page());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('words', () => {
  it.each([
    [null, '(empty)'],
    ['', '(empty)'],
    [{ label: 'Done', text: 'x' }, 'Done'],
    [{ name: 'Ann' }, 'Ann'],
    ['x'.repeat(80), 'x'.repeat(60)],
    [3, '3'],
  ])('value %j reads %s', (v, text) => expect(value_text(v)).toBe(text));

  it('a programme conflict on color is shown as Colour', () => {
    expect(field_clash_text([{ f: 'color', mine: '#f00', theirs: '#00f' }])).toBe(
      ': Colour (yours #f00, theirs #00f). Your other changes are sent either way.',
    );
  });

  it.each([
    [{}, 2, 2],
    [{ pending: 3 }, 2, 5],
    [null, 0, 0],
  ])('live sync %j and %i queued wait as %i', (sync, queued, n) => {
    expect(waiting_count(sync as { pending?: number } | null, queued)).toBe(n);
  });

  it('the lock counts whole days and its changes', () => {
    expect(lock_texts(31.9, 30, 1, null)).toEqual({
      title: 'Reconnect required',
      body: 'This computer has been offline for 31 days. Your company allows up to 30 days before it must reconnect to the Crew Server.',
      kept: 'Nothing has been lost. 1 change is saved on this computer and will be sent when you reconnect.',
    });
  });
});

describe('the connection banner', () => {
  const banner = () => screen.queryByRole('status')?.textContent ?? null;

  it('stays quiet for 8 s after a blip but shows at once when the server was never reached', async () => {
    vi.useFakeTimers();
    mark_reachable();
    render(<ConnectionBanner />);
    act(() => mark_unreachable('blip'));
    await act(() => vi.advanceTimersByTimeAsync(7_900));
    expect(banner()).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(banner()).toContain('Server unreachable - the Crew Server is not responding.');
    cleanup();
    reset_reachability();
    act(() => mark_unreachable('never'));
    render(<ConnectionBanner />);
    expect(banner()).toContain('Server unreachable');
  });

  it('says "Back online" for 6 s, then nothing', async () => {
    vi.useFakeTimers();
    mark_reachable();
    render(<ConnectionBanner />);
    act(() => mark_unreachable('down'));
    await act(() => vi.advanceTimersByTimeAsync(8_100));
    expect(banner()).toContain('Nothing waiting');
    act(() => mark_reachable());
    expect(banner()).toBe('Back online - everything is up to date');
    await act(() => vi.advanceTimersByTimeAsync(6_000));
    expect(banner()).toBeNull();
  });

  it('past the company limit the lock covers the window', () => {
    cache.set('__at', Date.now() - 31 * 86_400_000);
    go_offline();
    render(<ConnectionBanner />);
    const lock = screen.getByRole('alertdialog');
    expect(lock.className).toBe('offline-lock');
    expect(lock.textContent).toContain('This computer has been offline for 31 days.');
    expect(screen.getByRole('button', { name: 'Try to reconnect' })).toBeTruthy();
  });
});

describe('the review dialog', () => {
  it('unticking one of three sends two, drops the third and reloads the page', async () => {
    const reload = vi.fn();
    vi.stubGlobal('location', { ...window.location, reload });
    const server = fake_server({
      'GET /api/boards/b1': server_board(),
      'POST /api/boards/b1/cells': {},
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    for (const v of ['a', 'b', 'c']) {
      await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c' + v, value: v });
    }
    go_online();
    render(<OfflineReview />);
    act(() => void window.dispatchEvent(new CustomEvent('velora:offline-review')));
    await screen.findByText('Projects');
    const boxes = screen.getAllByTitle('Include in sync');
    expect(boxes).toHaveLength(3);
    fireEvent.click(boxes[1]);
    expect(
      screen.getByText("Unticked changes (1) will be discarded and the server's version kept."),
    ).toBeTruthy();
    const before = server.calls.length;
    fireEvent.click(screen.getByRole('button', { name: 'Sync 2 changes' }));
    await waitFor(() => expect(reload).toHaveBeenCalled());
    const sent = server.calls.slice(before).filter((c) => c.method === 'POST');
    // The two kept edits of one board may travel in one request.
    expect(
      sent.flatMap((c) => (c.body as { edits: { value: string }[] }).edits.map((e) => e.value)),
    ).toEqual(['a', 'c']);
    expect(queue).toEqual([]);
    vi.unstubAllGlobals();
  });

  it('shows a conflict with both values and keep-theirs sends nothing for it', async () => {
    const reload = vi.fn();
    vi.stubGlobal('location', { ...window.location, reload });
    let reads = 0;
    const cell = [{ item_id: 'i1', column_id: 'c1', value: 'theirs' }];
    const server = fake_server({
      'GET /api/boards/b1': () => ({
        body: reads++ === 0 ? server_board() : server_board('b1', cell, 2),
      }),
      'POST /api/boards/b1/cells': {},
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'c1', value: 'mine' });
    go_online();
    render(<OfflineReview />);
    act(() => void window.dispatchEvent(new CustomEvent('velora:offline-review')));
    await screen.findByText(/Changed by someone else too/);
    expect(screen.getByText(/also changed by someone else meanwhile/).textContent).toBe(
      ' 1 was also changed by someone else meanwhile — pick which version to keep.',
    );
    fireEvent.click(screen.getByLabelText(/Keep theirs/));
    fireEvent.click(screen.getByRole('button', { name: 'Sync 1 change' }));
    // The dialog's own finish (reload) must land before the page is torn down.
    await waitFor(() => expect(reload).toHaveBeenCalled());
    expect(queue).toEqual([]);
    expect(server.calls.some((c) => c.method === 'POST')).toBe(false);
    vi.unstubAllGlobals();
  });
});
