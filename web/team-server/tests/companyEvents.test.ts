// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { follow_company_list, subscribe_company_events } from '../companyEvents';
import { POLICY_EVENT, POLICY_KEY, fetchPolicy, reload_policy_cache } from '../policy';
import { install_fake_event_source, settle, type FakeEventSource } from './fakeEventSource';
import { install_fake_fetch } from './fakeFetch';

let ES: typeof FakeEventSource;

beforeEach(() => {
  vi.useFakeTimers();
  ES = install_fake_event_source();
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.url', 'http://127.0.0.1:8420');
  reload_policy_cache();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  localStorage.clear();
  reload_policy_cache();
});

describe('the company stream', () => {
  it('is one chat stream for every follower, closed when the last one leaves', async () => {
    const a: string[] = [];
    const b: string[] = [];
    const offA = subscribe_company_events((ev) => a.push(ev.type));
    const offB = subscribe_company_events((ev) => b.push(ev.type));
    await settle();
    expect(ES.all).toHaveLength(1);
    expect(ES.latest().url).toContain('/api/chat/events?ticket=tk-');
    expect(ES.latest().url).not.toContain('tok&');
    ES.latest().emit({ type: 'templates' }, 'templates');
    offA();
    expect(ES.latest().closed).toBe(false);
    ES.latest().emit({ type: 'programmes' }, 'programmes');
    offB();
    expect(ES.latest().closed).toBe(true);
    expect(a).toEqual(['templates']);
    expect(b).toEqual(['templates', 'programmes']);
    // A later follower opens it again.
    const offC = subscribe_company_events(() => {});
    await settle();
    expect(ES.all).toHaveLength(2);
    offC();
  });

  it('still reaches every follower when one of them throws', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const heard: string[] = [];
    const offA = subscribe_company_events(() => {
      throw new Error('broken page');
    });
    const offB = subscribe_company_events((ev) => heard.push(ev.type));
    await settle();
    ES.latest().emit({ type: 'templates' }, 'templates');
    offA();
    offB();
    expect(heard).toEqual(['templates']);
    expect(error).toHaveBeenCalledTimes(1);
    error.mockRestore();
  });

  it('is held only while the policy allows chat, and follows its changes', async () => {
    const policy_says = (chat: boolean) => {
      localStorage.setItem(POLICY_KEY, JSON.stringify({ chat_enabled: chat }));
      reload_policy_cache();
      window.dispatchEvent(new CustomEvent(POLICY_EVENT));
    };
    policy_says(false);
    const seen: string[] = [];
    const off = subscribe_company_events((ev) => seen.push(ev.type));
    expect(ES.all).toHaveLength(0);

    policy_says(true);
    await settle();
    expect(ES.open_count()).toBe(1);
    ES.latest().emit({ type: 'templates' }, 'templates');

    // Turned off: closed, and no retry knocks while it stays off.
    policy_says(false);
    expect(ES.open_count()).toBe(0);
    ES.latest().fail();
    vi.advanceTimersByTime(120_000);
    expect(ES.all).toHaveLength(1);

    policy_says(true);
    policy_says(true);
    await settle();
    expect(ES.all).toHaveLength(2);
    expect(ES.open_count()).toBe(1);
    ES.latest().emit({ type: 'programmes' }, 'programmes');
    expect(seen).toEqual(['templates', 'programmes']);

    // The last follower gone: closed, and later changes open nothing.
    off();
    expect(ES.open_count()).toBe(0);
    policy_says(true);
    await settle();
    expect(ES.all).toHaveLength(2);
  });

  it('reads the policy when the server ends the stream, and stays closed while chat is off', async () => {
    let chat = false;
    const calls = install_fake_fetch(() => ({ body: { chat_enabled: chat } }));
    const off = subscribe_company_events(() => {});
    await settle();
    expect(ES.open_count()).toBe(1);

    // Ended as chat was switched off: the policy is read, and no retry follows.
    ES.latest().fail();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(calls.map((c) => c.path)).toEqual(['/api/policy']);
    expect(ES.all).toHaveLength(1);
    expect(ES.open_count()).toBe(0);

    // On again (as a page learns by reading the policy): a new stream opens.
    chat = true;
    await fetchPolicy();
    await settle();
    expect(ES.open_count()).toBe(1);

    // A drop while chat stays on reads the policy and tries again after a second.
    ES.latest().fail();
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    expect(calls).toHaveLength(3);
    expect(ES.all).toHaveLength(3);
    expect(ES.open_count()).toBe(1);
    off();
  });
});

describe('following a company list', () => {
  it('reloads once, 300 ms after the last event of a burst about that list', async () => {
    const reload = vi.fn();
    const stop = follow_company_list('templates', reload);
    await settle();
    const es = ES.latest();
    es.emit({ type: 'templates' }, 'templates');
    vi.advanceTimersByTime(200);
    // An event named by `kind`, another list's event and a chat message in between.
    es.emit({ kind: 'templates', n: 2 }, 'message');
    es.emit({ type: 'programmes' }, 'programmes');
    es.emit({ type: 'typing', channel_id: 'c' }, 'typing');
    vi.advanceTimersByTime(299);
    expect(reload).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(reload).toHaveBeenCalledTimes(1);

    // Stopping drops a reload still waiting.
    es.emit({ type: 'templates', n: 3 }, 'templates');
    stop();
    vi.advanceTimersByTime(1000);
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
