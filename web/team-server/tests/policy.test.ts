// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  POLICY_EVENT,
  POLICY_KEY,
  chatAvailable,
  chatDmsAvailable,
  edition,
  fetchPolicy,
  policy,
  policy_can_edit,
  reload_policy_cache,
  savePolicy,
} from '../policy';
import { install_fake_fetch, type FakeReply } from './fakeFetch';

let published: unknown[] = [];
const listen = (e: Event) => published.push((e as CustomEvent).detail);

beforeEach(() => {
  localStorage.clear();
  reload_policy_cache();
  published = [];
  window.addEventListener(POLICY_EVENT, listen);
});

afterEach(() => {
  window.removeEventListener(POLICY_EVENT, listen);
  vi.unstubAllGlobals();
});

const sign_in = () => localStorage.setItem('velora.server.token', 'tok-1');
const cache = (p: object) => {
  localStorage.setItem(POLICY_KEY, JSON.stringify(p));
  reload_policy_cache();
};

describe('what the policy allows', () => {
  it.each([
    ['signed out', false, null, false, false, 'solo'],
    ['signed in, no policy yet', true, null, true, false, 'company'],
    ['chat on', true, { chat_enabled: true }, true, true, 'company'],
    ['chat off', true, { chat_enabled: false, chat_dms_enabled: true }, false, false, 'company'],
    ['direct messages off', true, { chat_dms_enabled: false }, true, false, 'company'],
    ['signed out with an old policy', false, { chat_enabled: true }, false, false, 'solo'],
  ] as const)('%s', (_name, signedIn, stored, chat, dms, ed) => {
    if (signedIn) sign_in();
    if (stored) cache(stored);
    expect(chatAvailable()).toBe(chat);
    expect(chatDmsAvailable()).toBe(dms);
    expect(edition()).toBe(ed);
  });

  it('reads an unparsable stored copy as none', () => {
    sign_in();
    localStorage.setItem(POLICY_KEY, '{not json');
    reload_policy_cache();
    expect(policy()).toBeNull();
    expect(chatAvailable()).toBe(true);
  });
});

describe('fetchPolicy', () => {
  it('keeps, stores and announces the server policy, sent with the bearer token', async () => {
    sign_in();
    const body = { offline_days: 14, chat_enabled: false, can_edit: true };
    const calls = install_fake_fetch(() => ({ body }));
    expect(await fetchPolicy()).toEqual(body);
    expect(calls.map((c) => [c.method, c.path, c.headers.Authorization])).toEqual([
      ['GET', '/api/policy', 'Bearer tok-1'],
    ]);
    expect(policy()).toEqual(body);
    expect(JSON.parse(localStorage.getItem(POLICY_KEY)!)).toEqual(body);
    expect(published).toEqual([body]);
    expect(chatAvailable()).toBe(false);
    expect(policy_can_edit()).toBe(true);
  });

  it.each<[string, FakeReply]>([
    ['a refusal', { status: 500, body: { message: 'boom' } }],
    ['no answer', { fail: 'Failed to fetch' }],
    ['a reply that is no object', { body: [1, 2] }],
  ])('answers the cached copy after %s', async (_name, reply) => {
    sign_in();
    cache({ offline_days: 3 });
    install_fake_fetch(() => reply);
    expect(await fetchPolicy()).toEqual({ offline_days: 3 });
    expect(published).toEqual([]);
  });

  it('asks nothing while signed out', async () => {
    const calls = install_fake_fetch(() => ({ body: {} }));
    expect(await fetchPolicy()).toBeNull();
    expect(calls).toEqual([]);
  });
});

describe('savePolicy', () => {
  it('patches the changes and publishes the answer as the new policy', async () => {
    sign_in();
    const calls = install_fake_fetch(() => ({ body: { chat_enabled: false, offline_days: 30 } }));
    await savePolicy({ chat_enabled: false });
    expect(calls[0]).toMatchObject({
      method: 'PATCH',
      path: '/api/admin/policy',
      body: { chat_enabled: false },
    });
    expect(policy()).toEqual({ chat_enabled: false, offline_days: 30 });
    expect(published).toHaveLength(1);
  });

  it.each<[string, FakeReply, string]>([
    [
      'with the reply message',
      { status: 403, body: { message: 'Administrators only.' } },
      'Administrators only.',
    ],
    ['with the fallback', { status: 400, body: 'oops' }, 'Could not save settings.'],
    ['when unreachable', { fail: 'Failed to fetch' }, 'Could not save settings.'],
  ])('fails %s and keeps the old policy', async (_name, reply, text) => {
    sign_in();
    cache({ chat_enabled: true });
    install_fake_fetch(() => reply);
    await expect(savePolicy({ chat_enabled: false })).rejects.toThrow(text);
    expect(policy()).toEqual({ chat_enabled: true });
    expect(published).toEqual([]);
  });
});
