// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memory_get_cache, set_get_cache_store } from '../getCache';
import {
  connection_problem_text,
  connection_short_text,
  is_offline,
  reachability,
  reset_reachability,
  show_offline,
  type ReachabilityState,
} from '../reachability';
import {
  probe_now,
  reset_monitor,
  start_reachability_monitor,
  wait_first_probe,
} from '../reachabilityMonitor';
import { server_request, server_write_count } from '../serverRequest';
import { ServerError } from '../serverError';
import { install_fake_fetch, type FakeReply, type FakeRequest } from './fakeFetch';

const BASE = 'http://127.0.0.1:8420';
let announced: ReachabilityState[] = [];
const listen = (e: Event) => announced.push((e as CustomEvent<ReachabilityState>).detail);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  reset_reachability();
  reset_monitor();
  set_get_cache_store(memory_get_cache());
  announced = [];
  window.addEventListener('velora:net-changed', listen);
});

afterEach(() => {
  window.removeEventListener('velora:net-changed', listen);
  reset_monitor();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function sign_in_as_token(): void {
  localStorage.setItem('velora.server.token', 'tok-secret');
}

// A server that answers each path from the table; an absent path fails like a dead network.
function serve(routes: Record<string, FakeReply | ((r: FakeRequest) => FakeReply)>) {
  return install_fake_fetch((req) => {
    const route = routes[req.method + ' ' + req.path] ?? routes[req.path];
    if (!route) return { fail: 'Failed to fetch' };
    return typeof route === 'function' ? route(req) : route;
  });
}

const failure = (p: Promise<unknown>) =>
  p.then(
    () => {
      throw new Error('expected a failure');
    },
    (e: unknown) => e as ServerError,
  );

describe('quiet outages', () => {
  it('switches commands at once after a success but announces only after 8 s and a second failure', async () => {
    sign_in_as_token();
    let up = true;
    serve({ '/api/boards': () => (up ? { body: [] } : { fail: 'Failed to fetch' }) });
    await server_request('GET', '/api/boards');
    announced = [];
    up = false;

    await failure(server_request('GET', '/api/boards'));
    expect(is_offline()).toBe(true);
    expect(show_offline()).toBe(false);
    expect(announced).toEqual([]);

    await vi.advanceTimersByTimeAsync(5000);
    await failure(server_request('GET', '/api/boards'));
    expect(announced).toEqual([]);
    expect(show_offline()).toBe(false);

    await vi.advanceTimersByTimeAsync(3000);
    await failure(server_request('GET', '/api/boards'));
    expect(announced).toHaveLength(1);
    expect(announced[0].serverReachable).toBe(false);
    expect(show_offline()).toBe(true);
  });

  it('announces a lone failure when the 8,050 ms timer fires', async () => {
    sign_in_as_token();
    let up = true;
    serve({ '/api/boards': () => (up ? { body: [] } : { fail: 'Failed to fetch' }) });
    await server_request('GET', '/api/boards');
    announced = [];
    up = false;
    await failure(server_request('GET', '/api/boards'));
    await vi.advanceTimersByTimeAsync(8049);
    expect(announced).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(announced).toHaveLength(1);
    expect(announced[0].lastError).toBe('Failed to fetch');
  });

  it('announces a failure before any success at once', async () => {
    sign_in_as_token();
    serve({});
    await failure(server_request('GET', '/api/boards'));
    expect(announced).toHaveLength(1);
    expect(show_offline()).toBe(true);
  });

  it('counts any answer to server-info as reachable, even 500', async () => {
    serve({ '/api/server-info': { status: 500, body: { error: 'boom' } } });
    expect(await probe_now()).toBe(true);
    expect(reachability().serverReachable).toBe(true);
    expect(reachability().lastOkAt).toBeGreaterThan(0);
  });
});

describe('server_request', () => {
  it('serves a cached copy of a cacheable GET when the network fails', async () => {
    sign_in_as_token();
    let up = true;
    serve({ '/api/policy?x': () => (up ? { body: { days: 7 } } : { fail: 'Failed to fetch' }) });
    expect(await server_request('GET', '/api/policy?x')).toEqual({ days: 7 });
    up = false;
    expect(await server_request('GET', '/api/policy?x')).toEqual({ days: 7 });
  });

  it('fails an uncached GET with the address and the failure details', async () => {
    sign_in_as_token();
    serve({});
    const e = await failure(server_request('GET', '/api/boards'));
    expect(e).toBeInstanceOf(ServerError);
    expect(e.status).toBe(0);
    expect(e.message.startsWith('Cannot reach the team server at ' + BASE + '. ')).toBe(true);
    expect(e.message.endsWith(' Details: Failed to fetch')).toBe(true);
  });

  it('ends the session on a 401 to a call with token and asks about a wipe', async () => {
    sign_in_as_token();
    localStorage.setItem('velora.server.user', JSON.stringify({ id: 'u1', email: 'a@b.c' }));
    localStorage.setItem('velora.server.workspace', 'w1');
    const calls = serve({
      '/api/boards': { status: 401, body: { error: 'expired' } },
      '/api/device/wipe-check': { body: { wipe: false } },
    });
    const e = await failure(server_request('GET', '/api/boards'));
    expect(e.message).toBe('Your session has ended. Please sign in again.');
    expect(e.status).toBe(401);
    for (const key of ['velora.server.token', 'velora.server.user', 'velora.server.workspace']) {
      expect(localStorage.getItem(key)).toBeNull();
    }
    await vi.runAllTimersAsync();
    expect(calls.some((c) => c.path === '/api/device/wipe-check')).toBe(true);
  });

  it.each([
    ['the reply error', { error: 'x' }, 'x'],
    ['the reply message before its error', { message: 'm', error: 'x' }, 'm'],
    ['the default', null, 'That email address and password were not recognised.'],
  ])('answers an anonymous 401 with %s', async (_label, body, text) => {
    serve({ '/api/auth/login': { status: 401, body: body ?? undefined } });
    const e = await failure(server_request('POST', '/api/auth/login', {}, false));
    expect(e.message).toBe(text);
    expect(e.status).toBe(401);
  });

  it('keeps other failures with their status and body', async () => {
    sign_in_as_token();
    serve({ '/api/a': { status: 409, body: { error: 'taken' } }, '/api/b': { status: 502 } });
    const a = await failure(server_request('GET', '/api/a'));
    expect([a.message, a.status, a.body]).toEqual(['taken', 409, { error: 'taken' }]);
    const b = await failure(server_request('GET', '/api/b'));
    expect([b.message, b.status]).toEqual(['Server error 502', 502]);
  });

  it.each([
    [
      507,
      "The server's storage is full, so nothing was saved. Ask your administrator to free space on the server.",
    ],
    [503, 'The server cannot take changes right now, so nothing was saved. Try again in a moment.'],
  ])('says a bare %i is storage trouble, not a broken server', async (status, text) => {
    sign_in_as_token();
    serve({ '/api/c': { status } });
    const e = await failure(server_request('POST', '/api/c', {}));
    expect([e.message, e.status]).toEqual([text, status]);
  });

  it('lets a 20 s write finish but times out a 20 s read', async () => {
    sign_in_as_token();
    serve({ '/api/slow': { delayMs: 20000, body: { ok: true } } });
    const write = server_request('POST', '/api/slow', {});
    const read = failure(server_request('GET', '/api/slow'));
    await vi.advanceTimersByTimeAsync(20000);
    expect(await write).toEqual({ ok: true });
    const e = await read;
    expect(e.status).toBe(0);
    expect(e.message).toContain('Details: Failed to fetch (timed out)');
  });

  it('refuses a call with token before sending when none is stored', async () => {
    const calls = serve({ '/api/boards': { body: [] } });
    const e = await failure(server_request('GET', '/api/boards'));
    expect([e.message, e.status]).toEqual(['Not signed in to the team server.', 401]);
    expect(calls).toEqual([]);
  });

  it('sends the token and JSON, counts writes and reads empty or broken replies as null', async () => {
    sign_in_as_token();
    const calls = serve({ '/api/x': { body: 'not json' }, 'POST /api/y': { status: 204 } });
    const before = server_write_count();
    expect(await server_request('GET', '/api/x')).toBeNull();
    expect(await server_request('POST', '/api/y', { a: 1 })).toBeNull();
    expect(server_write_count()).toBe(before + 1);
    expect(calls[1].headers).toMatchObject({
      Authorization: 'Bearer tok-secret',
      'Content-Type': 'application/json',
    });
    expect(calls[1].body).toEqual({ a: 1 });
  });
});

describe('reachability monitor', () => {
  it('backs off 3, 5, 10, 15, 30, 30 s while the server is away', async () => {
    const calls = serve({});
    const stop = start_reachability_monitor();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(1);
    const start = Date.now();
    const times: number[] = [0];
    for (let i = 0; i < 7; i++) {
      const n = calls.length;
      while (calls.length === n) await vi.advanceTimersByTimeAsync(500);
      times.push(Date.now() - start);
    }
    stop();
    const gaps = times.slice(1).map((t, i) => Math.round((t - times[i]) / 1000));
    expect(gaps).toEqual([3, 5, 10, 15, 30, 30, 30]);
  });

  it('probes every 30 s while the server answers', async () => {
    const calls = serve({ '/api/server-info': { body: {} } });
    const stop = start_reachability_monitor();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(29999);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(2);
    stop();
    await vi.advanceTimersByTimeAsync(120000);
    expect(calls).toHaveLength(2);
  });

  it('probes nothing unforced while hidden, and at once when shown again', async () => {
    const hidden = vi.spyOn(document, 'hidden', 'get').mockReturnValue(true);
    const calls = serve({});
    const stop = start_reachability_monitor();
    await vi.advanceTimersByTimeAsync(300000);
    expect(calls).toEqual([]);
    hidden.mockReturnValue(false);
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(1);
    stop();
    hidden.mockRestore();
  });

  it("follows the browser's offline and online events", async () => {
    const calls = serve({ '/api/server-info': { body: {} } });
    const stop = start_reachability_monitor();
    await vi.advanceTimersByTimeAsync(0);
    announced = [];
    window.dispatchEvent(new Event('offline'));
    expect(announced.at(-1)).toMatchObject({ online: false, serverReachable: false });
    expect(show_offline()).toBe(true);
    expect(connection_short_text()).toBe('Offline - changes saved on this device');
    expect(connection_problem_text()).toBe(
      'You are offline. Your changes are saved on this device and will be sent when the connection returns.',
    );
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(2);
    expect(reachability()).toMatchObject({ online: true, serverReachable: true });
    expect(connection_short_text()).toBe('Server unreachable - working offline');
    stop();
  });

  it('lets the first command wait at most 4 s for the first probe', async () => {
    serve({ '/api/server-info': { hang: true } });
    let done = false;
    void wait_first_probe().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(3999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(reachability().lastError).toBe('The team server did not answer within 4 seconds.');
    expect(reachability().serverReachable).toBe(false);
    expect(wait_first_probe()).toBe(wait_first_probe());
  });
});
