// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { may_mention, normalise_event, open_chat_events, type ChatEvent } from './chatEvents';
import { open_channel, take_pending_channel } from './pending';
import { settle } from '../tests/fakeEventSource';
import { install_fake_fetch, ticket_requests } from '../tests/fakeFetch';

// An event source that records what it was opened on and lets a test send frames or fail it.
class FakeSource {
  static all: FakeSource[] = [];
  listeners = new Map<string, ((e: MessageEvent) => void)[]>();
  onerror: (() => void) | null = null;
  closed = false;
  constructor(public url: string) {
    FakeSource.all.push(this);
  }
  addEventListener(name: string, fn: (e: MessageEvent) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), fn]);
  }
  close() {
    this.closed = true;
  }
  send(name: string, data: string) {
    for (const fn of this.listeners.get(name) ?? []) fn(new MessageEvent(name, { data }));
  }
  fail() {
    this.onerror?.();
  }
}

const last = () => FakeSource.all[FakeSource.all.length - 1];

beforeEach(() => {
  vi.useFakeTimers();
  FakeSource.all = [];
  vi.stubGlobal('EventSource', FakeSource);
  install_fake_fetch(() => ({ status: 404 }));
  localStorage.setItem('velora.server.token', 'tok en/1');
  localStorage.setItem('velora.server.url', 'http://elsewhere.example:9999/');
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('the chat stream', () => {
  it('opens on the built-in address, never on the stored sign-in address', async () => {
    const stop = open_chat_events(() => {});
    await settle();
    expect(FakeSource.all).toHaveLength(1);
    expect(last().url).toBe('http://127.0.0.1:8420/api/chat/events?ticket=tk-1');
    expect(ticket_requests[0].url).toBe('http://127.0.0.1:8420/api/streams/ticket');
    expect(ticket_requests[0].headers['Authorization']).toBe('Bearer tok en/1');
    stop();
    expect(last().closed).toBe(true);
  });

  it('opens nothing without a token or a stored sign-in address', async () => {
    for (const key of ['velora.server.token', 'velora.server.url']) {
      localStorage.setItem('velora.server.token', 't');
      localStorage.setItem('velora.server.url', 'http://127.0.0.1:8420');
      localStorage.removeItem(key);
      open_chat_events(() => {})();
    }
    await settle();
    expect(FakeSource.all).toHaveLength(0);
    expect(ticket_requests).toHaveLength(0);
  });

  it.each([
    [0, 1],
    [249, 1],
    [250, 2],
    [300, 2],
  ])('the same text again after %i ms is handled %i time(s)', async (gap, times) => {
    const seen: ChatEvent[] = [];
    open_chat_events((e) => seen.push(e));
    await settle();
    const text = JSON.stringify({ type: 'typing', channel_id: 'c', user_id: 'u', name: 'Ann' });
    last().send('typing', text);
    vi.advanceTimersByTime(gap);
    last().send('typing', text);
    expect(seen).toHaveLength(times);
  });

  it('reconnects after 1, 2, 4, 8, 16, 30 and 30 s, and a received event starts again at 1 s', async () => {
    open_chat_events(() => {});
    await settle();
    const waits: number[] = [];
    for (let i = 0; i < 7; i++) {
      const before = FakeSource.all.length;
      last().fail();
      let waited = 0;
      while (FakeSource.all.length === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    last().send('message', JSON.stringify({ type: 'channel' }));
    last().fail();
    await vi.advanceTimersByTimeAsync(999);
    const count = FakeSource.all.length;
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(FakeSource.all.length).toBe(count + 1);
  });

  it('a refused ticket counts as a failure: told, then tried again after the delay', async () => {
    const downs: number[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('{"error":"Your session has ended."}', { status: 401 })),
    );
    open_chat_events(
      () => {},
      () => downs.push(Date.now()),
    );
    await settle();
    expect(FakeSource.all).toHaveLength(0);
    expect(downs).toHaveLength(1);
    install_fake_fetch(() => ({ status: 404 }));
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    expect(FakeSource.all).toHaveLength(1);
  });

  it('stopped, it does not reconnect', async () => {
    const stop = open_chat_events(() => {});
    await settle();
    last().fail();
    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSource.all).toHaveLength(1);
  });

  it('normalises payloads, drops unreadable data and survives a failing handler', async () => {
    const seen: ChatEvent[] = [];
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    open_chat_events((e) => {
      seen.push(e);
      if (e.type === 'edit') throw new Error('boom');
    });
    await settle();
    const s = last();
    s.send('message', '{not json');
    s.send('message', JSON.stringify({ type: 'message', payload: { id: 'm1', channel_id: 'c' } }));
    s.send('message', JSON.stringify({ type: 'message', id: 'm2', channel_id: 'c', body: 5 }));
    s.send('message', JSON.stringify({ type: 'message', id: 'm3' }));
    s.send('edit', JSON.stringify({ message: { id: 'm1', channel_id: 'c', body: 'new' } }));
    expect(seen.map((e) => [e.type, e.message?.id, e.message?.body])).toEqual([
      ['message', 'm1', ''],
      ['message', 'm2', ''],
      ['message', undefined, undefined],
      ['edit', 'm1', 'new'],
    ]);
    expect(seen[0].message?.author).toBe('Someone');
    expect(errors).toHaveBeenCalledWith('chat event handler failed', expect.any(Error));
    errors.mockRestore();
  });
});

describe('the pending conversation', () => {
  it('is announced, then taken once', () => {
    const heard: unknown[] = [];
    const on = (e: Event) => heard.push((e as CustomEvent).detail);
    window.addEventListener('velora:open-channel', on);
    open_channel('c-7');
    window.removeEventListener('velora:open-channel', on);
    expect(heard).toEqual([{ channelId: 'c-7' }]);
    expect(take_pending_channel()).toBe('c-7');
    expect(take_pending_channel()).toBeNull();
  });
});

describe('whether a chat event may have mentioned the user', () => {
  const message = (extra: Record<string, unknown>) =>
    normalise_event(
      { type: 'message', message: { id: 'm', channel_id: 'c', author_id: 'ann', ...extra } },
      'message',
    )!;
  it.each([
    ['names nobody', message({ mentions: [], mention_all: false }), false],
    ['names someone else', message({ mentions: [{ id: 'bob' }], mention_all: false }), false],
    ['names the user', message({ mentions: [{ id: 'me' }], mention_all: false }), true],
    ['names everyone', message({ mentions: [], mention_all: true }), true],
    ['is the user’s own, naming everyone', message({ author_id: 'me', mention_all: true }), false],
    ['does not say whether everyone is named', message({ mentions: [] }), true],
    ['is a reaction', { type: 'reaction' }, true],
  ])('a message that %s: %s', (_, ev, want) => {
    expect(may_mention(ev, 'me')).toBe(want);
  });

  it('counts every message in while the user is not known', () => {
    expect(may_mention(message({ mentions: [], mention_all: false }), '')).toBe(true);
  });
});
