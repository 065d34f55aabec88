import { describe, expect, it, vi } from 'vitest';
import {
  body_client,
  body_server,
  type BodyAnswer,
  type BodyAsk,
  type BodyWorker,
} from '../bodyFetch';

type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

// A worker stand-in running the worker's side over a fake fetch, each message a task later as
// between real threads. `crash` fires the worker's error event.
function stand_in(fetcher: Fetcher) {
  const asks: BodyAsk[] = [];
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
  const serve = body_server((answer: BodyAnswer) => {
    const data = structuredClone(answer);
    setTimeout(() => worker.onmessage?.(new MessageEvent('message', { data })));
  }, fetcher);
  return { worker, asks };
}

const request = (signal = new AbortController().signal) => ({
  method: 'GET',
  headers: { Authorization: 'Bearer tok-1' },
  signal,
});

const never_on_page: Fetcher = () => Promise.reject(new Error('fetched on the page'));

describe('large bodies taken in by a worker', () => {
  it.each([
    [200, '{"board":{"id":"b1"}}', true],
    [404, '{"error":"No such board"}', false],
    [401, '', false],
  ])('answers status %i with its text', async (status, body, ok) => {
    const fetcher = vi.fn<Fetcher>(async () => new Response(body || null, { status }));
    const { worker, asks } = stand_in(fetcher);
    const read = body_client(() => worker, never_on_page);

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
    const { worker } = stand_in(async (url) => {
      await new Promise((r) => setTimeout(r, url.endsWith('slow') ? 20 : 0));
      return new Response(url.slice(-4));
    });
    const read = body_client(() => worker, never_on_page);
    const [slow, fast] = await Promise.all([
      read('/a/slow', request()),
      read('/a/fast', request()),
    ]);
    expect([slow.text, fast.text]).toEqual(['slow', 'fast']);
  });

  it('fails as the fetch failed, and reads an unreadable body as empty', async () => {
    const failing = stand_in(() => Promise.reject(new TypeError('Failed to fetch')));
    const err = await body_client(() => failing.worker, never_on_page)('/x', request()).catch(
      (e: unknown) => e,
    );
    expect(err).toMatchObject({ name: 'TypeError', message: 'Failed to fetch' });

    const broken = {
      status: 200,
      ok: true,
      text: () => Promise.reject(new Error('body cut')),
    } as unknown as Response;
    const cut = stand_in(async () => broken);
    expect(await body_client(() => cut.worker, never_on_page)('/x', request())).toEqual({
      status: 200,
      ok: true,
      text: '',
    });
  });

  it("aborts the worker's fetch with the page's signal (a time-out)", async () => {
    let seen: AbortSignal | undefined;
    const { worker, asks } = stand_in(
      (_, init) =>
        new Promise((_, reject) => {
          seen = init.signal ?? undefined;
          seen?.addEventListener('abort', () =>
            reject(new DOMException('signal is aborted without reason', 'AbortError')),
          );
        }),
    );
    const read = body_client(() => worker, never_on_page);
    const abort = new AbortController();
    const pending = read('/x', request(abort.signal)).catch((e: unknown) => e);
    await vi.waitFor(() => expect(seen).toBeDefined());
    abort.abort();
    expect(await pending).toMatchObject({ name: 'AbortError' });
    expect(seen?.aborted).toBe(true);
    expect(asks[1]).toEqual({ id: 1, abort: true });
  });

  it('leaves reads to the page when the worker cannot start or fails', async () => {
    const on_page = vi.fn<Fetcher>(async (url) => new Response('page ' + url));
    const unstartable = body_client(() => {
      throw new Error('no worker');
    }, on_page);
    expect((await unstartable('/a', request())).text).toBe('page /a');

    // A read waiting when the worker fails is asked again on the page, and so is every later one.
    const { worker, asks } = stand_in(() => new Promise<Response>(() => {}));
    const start = vi.fn(() => worker);
    const read = body_client(start, on_page);
    const waiting = read('/b', request());
    await vi.waitFor(() => expect(asks).toHaveLength(1));
    worker.crash();
    expect((await waiting).text).toBe('page /b');
    expect((await read('/c', request())).text).toBe('page /c');
    expect(start).toHaveBeenCalledTimes(1);
    expect(asks).toHaveLength(1);
  });
});
