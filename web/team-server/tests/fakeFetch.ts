// A stand-in for fetch that answers from a handler, can take its time under fake timers and
// honours the abort signal as the real one does.
import { vi } from 'vitest';

export interface FakeRequest {
  url: string;
  path: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  mode?: string;
}

export interface FakeReply {
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
  delayMs?: number;
  /** Fail as the network does, with this text. */
  fail?: string;
  /** Never answer (until aborted). */
  hang?: boolean;
}

export type Handler = (req: FakeRequest) => FakeReply;

/** The stream tickets asked for since the last install, answered as the server does (each a
 *  fresh one) and kept apart from the other calls. */
export const ticket_requests: FakeRequest[] = [];

export function install_fake_fetch(handler: Handler): FakeRequest[] {
  const calls: FakeRequest[] = [];
  ticket_requests.length = 0;
  const fake = vi.fn(async (input: string, init: RequestInit = {}) => {
    const url = String(input);
    const parsed = new URL(url);
    const req: FakeRequest = {
      url,
      path: parsed.pathname + parsed.search,
      method: (init.method ?? 'GET').toUpperCase(),
      headers: { ...((init.headers as Record<string, string>) ?? {}) },
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
      mode: init.mode,
    };
    if (req.method === 'POST' && parsed.pathname === '/api/streams/ticket') {
      ticket_requests.push(req);
      const ticket = 'tk-' + String(ticket_requests.length);
      return new Response(JSON.stringify({ ticket, expires_in: 60 }), { status: 200 });
    }
    calls.push(req);
    const reply = handler(req);
    const signal = init.signal;
    if (reply.delayMs || reply.hang) {
      await new Promise<void>((resolve, reject) => {
        const timer = reply.hang ? null : setTimeout(resolve, reply.delayMs);
        signal?.addEventListener('abort', () => {
          if (timer) clearTimeout(timer);
          reject(new DOMException('The operation was aborted.', 'AbortError'));
        });
      });
    }
    if (reply.fail !== undefined) throw new TypeError(reply.fail);
    const status = reply.status ?? 200;
    const text =
      reply.body === undefined
        ? ''
        : typeof reply.body === 'string'
          ? reply.body
          : JSON.stringify(reply.body);
    return new Response(status === 204 ? null : text, { status, headers: reply.headers });
  });
  vi.stubGlobal('fetch', fake);
  return calls;
}
