// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_prefs_sync, pull_prefs } from '../sync/prefsSync';
import { install_fake_fetch, type FakeReply, type FakeRequest } from './fakeFetch';

let uninstall: () => void = () => {};
let favEvents: unknown[] = [];
let synced = 0;
const onFav = (e: Event) => favEvents.push((e as CustomEvent).detail);
const onSynced = () => (synced += 1);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  sessionStorage.clear();
  favEvents = [];
  synced = 0;
  window.addEventListener('velora:favourites-changed', onFav);
  window.addEventListener('velora:prefs-synced', onSynced);
});

afterEach(() => {
  uninstall();
  window.removeEventListener('velora:favourites-changed', onFav);
  window.removeEventListener('velora:prefs-synced', onSynced);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

// A server holding `prefs`; POSTs are recorded and applied unless `postReply` says otherwise.
function server(
  prefs: Record<string, string>,
  postReply?: (r: FakeRequest) => FakeReply | undefined,
) {
  const calls = install_fake_fetch((req) => {
    if (req.method === 'GET') return { body: { prefs } };
    const reply = postReply?.(req);
    if (reply) return reply;
    const { key, value } = req.body as { key: string; value: string | null };
    if (value === null) delete prefs[key];
    else prefs[key] = value;
    return { body: { ok: true } };
  });
  return {
    calls,
    posts: () => calls.filter((c) => c.method === 'POST').map((c) => c.body),
    gets: () => calls.filter((c) => c.method === 'GET').length,
  };
}

async function start(): Promise<void> {
  localStorage.setItem('velora.server.token', 'tok');
  uninstall = install_prefs_sync();
  await vi.advanceTimersByTimeAsync(0);
}

describe('sending local changes', () => {
  it('sends one POST per synced key 600 ms after the last change, and nothing else', async () => {
    const s = server({ 'velora.favourites': '[]' });
    await start();
    localStorage.setItem('velora.favourites', '["b1"]');
    await vi.advanceTimersByTimeAsync(400);
    localStorage.setItem('velora.favourites', '["b1","b2"]');
    localStorage.setItem('velora.home-order.v10b', '["tasks"]');
    localStorage.setItem('velora.theme', 'nebula');
    sessionStorage.setItem('velora.favourites', '["x"]');
    await vi.advanceTimersByTimeAsync(599);
    expect(s.posts()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.posts()).toEqual([
      { key: 'velora.favourites', value: '["b1","b2"]' },
      { key: 'velora.home-order.v10b', value: '["tasks"]' },
    ]);
    expect(s.calls.every((c) => c.headers.Authorization === 'Bearer tok')).toBe(true);
  });

  it('sends a removal as null', async () => {
    const s = server({ 'velora.home-sizes.v10b': '{}' });
    localStorage.setItem('velora.home-sizes.v10b', '{}');
    await start();
    localStorage.removeItem('velora.home-sizes.v10b');
    await vi.advanceTimersByTimeAsync(600);
    expect(s.posts()).toEqual([{ key: 'velora.home-sizes.v10b', value: null }]);
  });

  it('keeps a failed entry and sends it with the next batch', async () => {
    let down = true;
    const s = server({ 'velora.favourites': '[]' }, () =>
      down ? { status: 503, body: {} } : undefined,
    );
    await start();
    localStorage.setItem('velora.favourites', '["b1"]');
    await vi.advanceTimersByTimeAsync(600);
    down = false;
    localStorage.setItem('velora.home-widgets.v10b', '["w"]');
    await vi.advanceTimersByTimeAsync(600);
    expect(s.posts()).toEqual([
      { key: 'velora.favourites', value: '["b1"]' },
      { key: 'velora.favourites', value: '["b1"]' },
      { key: 'velora.home-widgets.v10b', value: '["w"]' },
    ]);
  });

  it('sends nothing without a token', async () => {
    const s = server({});
    uninstall = install_prefs_sync();
    localStorage.setItem('velora.favourites', '["b1"]');
    await vi.advanceTimersByTimeAsync(60000);
    expect(s.calls).toEqual([]);
  });
});

describe('pulling the server copy', () => {
  it("writes another computer's favourites, tells the page, and sends nothing back", async () => {
    localStorage.setItem('velora.favourites', '["old"]');
    const s = server({ 'velora.favourites': '["b1","b2"]', 'velora.theme': 'sand' });
    await start();
    expect(localStorage.getItem('velora.favourites')).toBe('["b1","b2"]');
    expect(localStorage.getItem('velora.theme')).toBeNull();
    expect(favEvents).toEqual([['b1', 'b2']]);
    expect(synced).toBe(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(s.posts()).toEqual([]);
  });

  it('fires nothing when the server copy equals the local one', async () => {
    localStorage.setItem('velora.favourites', '["b1"]');
    server({ 'velora.favourites': '["b1"]' });
    await start();
    expect(favEvents).toEqual([]);
    expect(synced).toBe(0);
  });

  it('never overwrites a change still waiting to be sent', async () => {
    const prefs = { 'velora.favourites': '["server"]' };
    server(prefs);
    await start();
    localStorage.setItem('velora.favourites', '["mine"]');
    await pull_prefs();
    expect(localStorage.getItem('velora.favourites')).toBe('["mine"]');
    await vi.advanceTimersByTimeAsync(600);
    expect(prefs['velora.favourites']).toBe('["mine"]');
  });

  it.each([
    ['empty', {}],
    ['holding only other keys', { 'velora.theme': 'sand' }],
  ])('uploads the local keys when the server copy is %s (a new account)', async (_n, prefs) => {
    localStorage.setItem('velora.favourites', '["b1"]');
    localStorage.setItem('velora.home-order.v10b', '["a"]');
    localStorage.setItem('velora.dateFormat', 'DD-MM-YYYY');
    const s = server({ ...prefs });
    await start();
    await vi.advanceTimersByTimeAsync(600);
    expect(s.posts()).toEqual(
      expect.arrayContaining([
        { key: 'velora.favourites', value: '["b1"]' },
        { key: 'velora.home-order.v10b', value: '["a"]' },
      ]),
    );
    expect(s.posts()).toHaveLength(2);
  });

  it('ignores a reply without a prefs object', async () => {
    localStorage.setItem('velora.favourites', '["b1"]');
    const calls = install_fake_fetch(() => ({ body: { nope: 1 } }));
    await start();
    await vi.advanceTimersByTimeAsync(600);
    expect(calls.map((c) => c.method)).toEqual(['GET']);
  });

  it('pulls at start, on focus, on a server change and every minute, one at a time', async () => {
    const s = server({ 'velora.favourites': '[]' });
    await start();
    expect(s.gets()).toBe(1);
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('velora:server-changed'));
    await vi.advanceTimersByTimeAsync(0);
    expect(s.gets()).toBe(2);
    window.dispatchEvent(new Event('velora:server-changed'));
    await vi.advanceTimersByTimeAsync(0);
    expect(s.gets()).toBe(3);
    await vi.advanceTimersByTimeAsync(60000);
    expect(s.gets()).toBe(4);
  });
});
