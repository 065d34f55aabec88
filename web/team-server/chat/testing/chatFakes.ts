// Fakes for the chat's tests: an event source a test drives, and a chat server answering from
// a few tables.
import { serverReply } from '../../../tests/replies';
import { install_fake_fetch, type FakeReply, type FakeRequest } from '../../tests/fakeFetch';

export class FakeEventSource {
  static all: FakeEventSource[] = [];
  listeners = new Map<string, ((e: MessageEvent) => void)[]>();
  onerror: (() => void) | null = null;
  closed = false;
  constructor(public url: string) {
    FakeEventSource.all.push(this);
  }
  addEventListener(name: string, fn: (e: MessageEvent) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), fn]);
  }
  close() {
    this.closed = true;
  }
  static send(name: string, data: unknown) {
    const text = JSON.stringify(data);
    for (const s of FakeEventSource.all) {
      if (s.closed) continue;
      for (const fn of s.listeners.get(name) ?? []) fn(new MessageEvent(name, { data: text }));
    }
  }
}

export type Route = FakeReply | ((r: FakeRequest) => FakeReply);

/** Answers by "METHOD /path" without the query first, then by the path with it. */
export function serve_chat(routes: Record<string, Route>): FakeRequest[] {
  const base: Record<string, Route> = {
    'GET /api/chat/directory': { body: { users: [] } },
    'POST /api/chat/presence': { body: serverReply('chat-presence') },
    'GET /api/nexa/people': { body: { people: [] } },
    'POST /api/streams/ticket': { body: serverReply('stream-ticket') },
  };
  const all = { ...base, ...routes };
  return install_fake_fetch((req) => {
    const bare = req.path.split('?')[0];
    const route =
      all[req.method + ' ' + req.path] ??
      all[req.method + ' ' + bare] ??
      (req.method !== 'GET' ? { body: { ok: true } } : undefined);
    if (!route) return { status: 404, body: { error: 'no route' } };
    return typeof route === 'function' ? route(req) : route;
  });
}

export function sign_in_as(id: string, name: string): void {
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.url', 'http://127.0.0.1:8420');
  localStorage.setItem(
    'velora.server.user',
    JSON.stringify({ id, name, email: id + '@example.test', role: 'editor' }),
  );
}
