// @vitest-environment jsdom
// The connection banner, the lock and the review dialog over the real offline copy.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Column } from '../../board/types';
import {
  cache,
  flush_offline_writes,
  queue,
  wait_offline_load,
} from '../../team-server/offline/offlineState';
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
import {
  cell_value_text,
  field_clash_text,
  lock_texts,
  value_text,
  waiting_count,
} from './offlineTexts';

vi.mock('../../team-server/reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
  probe_now: async () => true,
}));

beforeEach(() => fresh_offline_page());

const LABELS = {
  labels: [
    { id: 0, text: 'Working on it', color: '#fdab3d' },
    { id: 1, text: 'Done', color: '#00c875' },
  ],
};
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

  const column = (type: string, settings: Record<string, unknown> | null = null): Column => ({
    id: 'c',
    board_id: 'b',
    title: type,
    type,
    settings,
    pos: 0,
    width: 160,
    hidden: 0,
  });
  const ann = {
    id: 'u1',
    name: 'Ann Lee',
    email: '',
    avatar: '',
    color: '',
    tz: '',
    capacity_hours: 40,
  };

  it.each<[string, unknown, Column | null, string]>([
    ['a status by its label id alone', { id: 0 }, column('status', LABELS), 'Working on it'],
    ['a status with its text', { id: 1, text: 'Done' }, column('status', LABELS), 'Done'],
    ['a priority', { id: 1 }, column('priority', LABELS), 'Done'],
    ['an empty status', null, column('status', LABELS), '(empty)'],
    ['a label the column no longer has', { id: 7 }, column('status', LABELS), '(empty)'],
    ['people by name', { ids: ['u1'] }, column('people'), 'Ann Lee'],
    ['a ticked box', { checked: true }, column('checkbox'), 'Yes'],
    ['progress', { percent: 40 }, column('progress'), '40%'],
    ['tags', { tags: ['Red', 'Blue'] }, column('tags'), 'Red, Blue'],
    ['a link', { url: 'https://example.org', text: 'Site' }, column('link'), 'https://example.org'],
    ['text', 'Pour concrete', column('text'), 'Pour concrete'],
    ['no column known', { id: 0 }, null, '{"id":0}'],
  ])('a cell value: %s', (_name, v, col, text) => {
    expect(cell_value_text(v, col, [ann])).toBe(text);
  });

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
      body: 'This computer has been offline for 31 days. Your company allows up to 30 days before it must reconnect to the team server.',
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
    expect(banner()).toContain('Server unreachable - the team server is not responding.');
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

  /** A board with a status, a people and a checkbox column, read once on this computer. */
  function labelled_board(cells: { item_id: string; column_id: string; value: unknown }[] = []) {
    return {
      ...server_board('b1', cells),
      columns: [
        { id: 'st', title: 'Status', type: 'status', settings: LABELS },
        { id: 'pe', title: 'Owner', type: 'people' },
        { id: 'ok', title: 'Checked', type: 'checkbox' },
      ],
      people: [{ id: 'u1', name: 'Ann Lee' }],
    };
  }

  it('after a reload with the server down the kept changes show at once; the review counts and names them as the cells do', async () => {
    const seeded = labelled_board([{ item_id: 'i1', column_id: 'st', value: { id: 0 } }]);
    fake_server({ 'GET /api/boards/b1': seeded });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', {
      boardId: 'b1',
      itemId: 'i1',
      columnId: 'st',
      value: { id: 1, text: 'Done' },
    });
    await run('set_cell', { boardId: 'b1', itemId: 'i1', columnId: 'pe', value: { ids: ['u1'] } });
    await run('set_cell', {
      boardId: 'b1',
      itemId: 'i2',
      columnId: 'ok',
      value: { checked: true },
    });
    await flush_offline_writes();

    // The page opens again while the server does not answer.
    await fresh_offline_page(true);
    fake_server({ 'GET /api/boards/b1': { fail: 'Failed to fetch' } });
    go_offline();
    render(<OfflineReview />);
    await act(() => wait_offline_load());
    expect(screen.getByRole('button').textContent).toBe('⟳ 3 offline changes waiting');

    fake_server({ 'GET /api/boards/b1': seeded });
    act(() => go_online());
    act(() => void window.dispatchEvent(new CustomEvent('velora:offline-review')));
    await screen.findByText('Projects');
    expect(screen.getByRole('dialog').textContent).toContain('You made 3 changes while offline.');
    expect([...document.querySelectorAll('.offline-row-values')].map((e) => e.textContent)).toEqual(
      ['Working on it → Done', '(empty) → Ann Lee', '(empty) → Yes'],
    );
  });

  it('a change the server could not check is marked; the sync reads again and shows the clash it finds, sending nothing', async () => {
    const reload = vi.fn();
    vi.stubGlobal('location', { ...window.location, reload });
    const at = (value: unknown) => labelled_board([{ item_id: 'i1', column_id: 'st', value }]);
    let reply: { body?: unknown; fail?: string } = { body: at({ id: 0 }) };
    const server = fake_server({
      'GET /api/boards/b1': () => reply,
      'POST /api/boards/b1/cells': {},
    });
    await run('get_board', { boardId: 'b1' });
    go_offline();
    await run('set_cell', {
      boardId: 'b1',
      itemId: 'i1',
      columnId: 'st',
      value: { id: 1, text: 'Done' },
    });
    go_online();
    reply = { fail: 'Failed to fetch' };
    render(<OfflineReview />);
    act(() => void window.dispatchEvent(new CustomEvent('velora:offline-review')));
    await screen.findByText(/^Not checked yet/);
    const sync = () => fireEvent.click(screen.getByRole('button', { name: 'Sync 1 change' }));

    act(() => go_online());
    sync();
    await screen.findByText(/^The server could not be read, so nothing was sent/);

    // Meanwhile someone else set it to a label they added.
    const labels = LABELS.labels.concat({ id: 9, text: 'Stuck', color: '#e2445c' });
    reply = {
      body: {
        ...at({ id: 9 }),
        columns: [{ id: 'st', title: 'Status', type: 'status', settings: { labels } }],
      },
    };
    act(() => go_online());
    sync();
    await screen.findByText(/^Something changed on the server since this review opened/);
    expect(screen.getByText(/Changed by someone else too/)).toBeTruthy();
    expect(document.querySelector('.offline-row-conflict')?.textContent).toMatch(
      /Keep mine: Done\s*Keep theirs: Stuck$/,
    );
    expect(server.calls.some((c) => c.method === 'POST')).toBe(false);
    expect(queue).toHaveLength(1);
    vi.unstubAllGlobals();
  });
});
