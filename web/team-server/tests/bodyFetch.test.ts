import { describe, expect, it, vi } from 'vitest';
import {
  body_client,
  body_pool,
  body_server,
  type BodyAnswer,
  type BodyAsk,
  type BodyWorker,
} from '../bodyFetch';

type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

const never_on_page: Fetcher = () => Promise.reject(new Error('fetched on the page'));

// A worker stand-in running the worker's side over a fake fetch, each message a task later as
// between real threads. It says it is up when `say_ready` is called (at once unless `later`);
// `ready` resolves once the page has heard it. `crash` fires the worker's error event.
function stand_in(fetcher: Fetcher, later = false) {
  const asks: BodyAsk[] = [];
  let heard: () => void = () => {};
  const ready = new Promise<void>((resolve) => (heard = resolve));
  const deliver = (data: BodyAnswer) =>
    setTimeout(() => {
      worker.onmessage?.(new MessageEvent('message', { data: structuredClone(data) }));
      if ('ready' in data) heard();
    });
  const worker: BodyWorker & { crash(): void } = {
    onmessage: null,
    onerror: null,
    postMessage(ask) {
      asks.push(structuredClone(ask));
      setTimeout(() => void serve(structuredClone(ask)));
    },
    crash() {
      worker.onerror?.(new Event('error', { cancelable: true }));
    },
  };
  const serve = body_server(deliver, fetcher);
  const say_ready = () => deliver({ ready: true });
  if (!later) say_ready();
  return { worker, asks, ready, say_ready };
}

// A client over the stand-in, once the worker is up.
async function up(fetcher: Fetcher) {
  const s = stand_in(fetcher);
  const client = body_client(() => s.worker, never_on_page);
  client.start();
  await s.ready;
  return { ...s, read: client.read };
}

const request = (signal = new AbortController().signal) => ({
  method: 'GET',
  headers: { Authorization: 'Bearer tok-1' },
  signal,
});

describe('large bodies taken in by a worker', () => {
  it.each([
    [200, '{"board":{"id":"b1"}}', true],
    [404, '{"error":"No such board"}', false],
    [401, '', false],
  ])('answers status %i with its text', async (status, body, ok) => {
    const fetcher = vi.fn<Fetcher>(async () => new Response(body || null, { status }));
    const { read, asks } = await up(fetcher);

    expect(await read('http://srv/api/boards/b1', request())).toEqual({ status, ok, text: body });
    expect(fetcher.mock.calls[0][0]).toBe('http://srv/api/boards/b1');
    expect(fetcher.mock.calls[0][1].headers).toEqual({ Authorization: 'Bearer tok-1' });
    expect(asks).toEqual([
      {
        id: 1,
        url: 'http://srv/api/boards/b1',
        method: 'GET',
        headers: { Authorization: 'Bearer tok-1' },
      },
    ]);
  });

  it('answers two reads under way at once each with its own body', async () => {
    const { read } = await up(async (url) => {
      await new Promise((r) => setTimeout(r, url.endsWith('slow') ? 20 : 0));
      return new Response(url.slice(-4));
    });
    const [slow, fast] = await Promise.all([
      read('/a/slow', request()),
      read('/a/fast', request()),
    ]);
    expect([slow.text, fast.text]).toEqual(['slow', 'fast']);
  });

  it('fails as the fetch failed, and reads an unreadable body as empty', async () => {
    const failing = await up(() => Promise.reject(new TypeError('Failed to fetch')));
    const err = await failing.read('/x', request()).catch((e: unknown) => e);
    expect(err).toMatchObject({ name: 'TypeError', message: 'Failed to fetch' });

    const broken = {
      status: 200,
      ok: true,
      text: () => Promise.reject(new Error('body cut')),
    } as unknown as Response;
    const cut = await up(async () => broken);
    expect(await cut.read('/x', request())).toEqual({
      status: 200,
      ok: true,
      text: '',
    });
  });

  it("aborts the worker's fetch with the page's signal (a time-out)", async () => {
    let seen: AbortSignal | undefined;
    const { read, asks } = await up(
      (_, init) =>
        new Promise((_, reject) => {
          seen = init.signal ?? undefined;
          seen?.addEventListener('abort', () =>
            reject(new DOMException('signal is aborted without reason', 'AbortError')),
          );
        }),
    );
    const abort = new AbortController();
    const pending = read('/x', request(abort.signal)).catch((e: unknown) => e);
    await vi.waitFor(() => expect(seen).toBeDefined());
    abort.abort();
    expect(await pending).toMatchObject({ name: 'AbortError' });
    expect(seen?.aborted).toBe(true);
    expect(asks[1]).toEqual({ id: 1, abort: true });
  });

  it('reads on the page until the worker is up, and after it cannot start or fails', async () => {
    const on_page = vi.fn<Fetcher>(async (url) => new Response('page ' + url));
    const unstartable = body_client(() => {
      throw new Error('no worker');
    }, on_page);
    expect((await unstartable.read('/a', request())).text).toBe('page /a');

    const s = stand_in(() => new Promise<Response>(() => {}), true);
    const start = vi.fn(() => s.worker);
    const client = body_client(start, on_page);
    expect((await client.read('/b', request())).text).toBe('page /b');
    s.say_ready();
    await s.ready;
    // A read waiting when the worker fails is asked again on the page, and so is every later one.
    const waiting = client.read('/c', request());
    await vi.waitFor(() => expect(s.asks).toHaveLength(1));
    s.worker.crash();
    expect((await waiting).text).toBe('page /c');
    expect((await client.read('/d', request())).text).toBe('page /d');
    expect(start).toHaveBeenCalledTimes(1);
    expect(s.asks).toHaveLength(1);
  });

  it('spreads reads over the pool in turn and starts every worker', async () => {
    const a = await up(async (url) => new Response('a ' + url));
    const b = await up(async (url) => new Response('b ' + url));
    const starts = [vi.fn(), vi.fn()];
    const pool = body_pool([
      { read: a.read, start: starts[0] },
      { read: b.read, start: starts[1] },
    ]);
    pool.start();
    expect(starts.map((s) => s.mock.calls.length)).toEqual([1, 1]);
    const texts = await Promise.all(['/1', '/2', '/3'].map((u) => pool.read(u, request())));
    expect(texts.map((t) => t.text)).toEqual(['a /1', 'b /2', 'a /3']);
  });
});
