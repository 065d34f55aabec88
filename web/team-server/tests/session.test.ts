// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { test_server_address } from '../anonymousCalls';
import { change_password } from '../account';
import { detect_os, device_record, forget_device_record } from '../device';
import { submit_claim, submit_create, submit_forced, submit_reset } from '../gateForms';
import { friendly_error_text } from '../passwordRule';
import { reset_reachability } from '../reachability';
import { check_remote_wipe, probe_server_health } from '../remoteWipe';
import { email_mfa_available, verify_mfa_code } from '../secondStep';
import { sign_in, sign_up } from '../session';
import { serverReply } from '../../tests/replies';
import { fake_host, fake_indexed_db, remove_host } from './localFakes';
import { install_fake_fetch, type FakeReply, type FakeRequest } from './fakeFetch';

const ADDRESS = 'http://127.0.0.1:8420';
const DEVICE_ID = 'dev-0123456789abcdef0123';
const user = (id: string) => ({
  id,
  email: id + '@example.com',
  name: 'Person ' + id,
  role: 'editor',
});

function serve(routes: Record<string, FakeReply | ((r: FakeRequest) => FakeReply)>) {
  return install_fake_fetch((req) => {
    const route = routes[req.method + ' ' + req.path] ?? routes[req.path];
    if (!route) return { status: 404, body: { error: 'no route' } };
    return typeof route === 'function' ? route(req) : route;
  });
}

const signs_in_as = (id: string) =>
  serve({
    'POST /api/auth/login': { body: { token: 'tok-' + id, user: user(id) } },
    'GET /api/auth/me': { body: user(id) },
  });

let deleted: ReturnType<typeof fake_indexed_db>;
let invoke: ReturnType<typeof fake_host>;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  reset_reachability();
  forget_device_record();
  localStorage.setItem('velora.device.fallback', DEVICE_ID);
  deleted = fake_indexed_db();
  invoke = fake_host();
});

afterEach(() => {
  remove_host();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const PER_USER = [
  'velora.v41.tasks',
  'velora.lastBoardId',
  'velora.server.workspace',
  'velora.sync.outbox.b1',
  'velora.sync.meta.b1',
];

describe('the owner of this computer', () => {
  beforeEach(() => {
    localStorage.setItem('velora.session.owner', 'u1');
    for (const key of PER_USER) localStorage.setItem(key, 'x');
    localStorage.setItem('velora.theme', 'dark');
  });

  it("removes the last user's data before a second user's arrives", async () => {
    signs_in_as('u2');
    const outcome = await sign_in(ADDRESS, 'u2@example.com', 'a-long-password', '', true);
    expect(outcome.kind).toBe('session');
    expect(deleted).toHaveBeenCalledWith('velora-offline');
    expect(invoke).toHaveBeenCalledWith('offline_key_delete', {});
    for (const key of PER_USER) {
      expect(localStorage.getItem(key)).toBeNull();
    }
    expect(localStorage.getItem('velora.theme')).toBe('dark');
    expect(localStorage.getItem('velora.device.fallback')).toBe(DEVICE_ID);
    expect(localStorage.getItem('velora.session.owner')).toBe('u2');
    expect(localStorage.getItem('velora.server.token')).toBe('tok-u2');
  });

  it('removes nothing when the same user signs in again', async () => {
    signs_in_as('u1');
    await sign_in(ADDRESS, 'u1@example.com', 'a-long-password');
    expect(deleted).not.toHaveBeenCalled();
    expect(invoke).not.toHaveBeenCalled();
    for (const key of PER_USER) expect(localStorage.getItem(key)).toBe('x');
  });
});

describe('remote wipe', () => {
  beforeEach(() => {
    localStorage.setItem('velora.server.token', 'tok');
    localStorage.setItem('velora.company.config', '{}');
    localStorage.setItem('velora-table.widths', '{}');
    localStorage.setItem('velora.session.owner', 'u1');
    localStorage.setItem('someone.else', 'kept');
    sessionStorage.setItem('velora.open', '1');
  });

  it('leaves only the device id, no session storage and no databases', async () => {
    const calls = serve({ 'POST /api/device/wipe-check': { body: { wipe: true } } });
    expect(await check_remote_wipe()).toBe(true);
    expect(calls[0].body).toEqual({ device_fingerprint: DEVICE_ID });
    expect(calls[0].headers.Authorization).toBeUndefined();
    const left = Object.keys(localStorage).sort();
    expect(left).toEqual(['someone.else', 'velora.device.fallback']);
    expect(sessionStorage.length).toBe(0);
    expect(deleted.mock.calls.map((c) => c[0]).sort()).toEqual(['velora-covers', 'velora-offline']);
    expect(invoke).toHaveBeenCalledWith('offline_key_delete', {});
  });

  it.each([
    ['no wipe', { body: { wipe: false } }],
    ['a failure status', { status: 500, body: { wipe: true } }],
    ['no network', { fail: 'Failed to fetch' }],
  ])('keeps everything on %s', async (_label, reply) => {
    serve({ 'POST /api/device/wipe-check': reply });
    expect(await check_remote_wipe()).toBe(false);
    expect(localStorage.getItem('velora.server.token')).toBe('tok');
    expect(deleted).not.toHaveBeenCalled();
  });
});

describe('password forms', () => {
  const short = 'x'.repeat(11);
  const rule =
    'Use a password of at least 12 characters. A short phrase of three or four words is stronger than a short jumble.';
  it.each([
    [
      'create account',
      () =>
        submit_create({
          name: 'A',
          email: 'a@b.c',
          password: short,
          confirm: short,
          remember: true,
        }),
      rule,
    ],
    [
      'claim server',
      () =>
        submit_claim({
          address: ADDRESS,
          company: '',
          name: 'A',
          email: 'a@b.c',
          password: short,
          confirm: short,
        }),
      rule,
    ],
    [
      'forced change',
      () => submit_forced({ challenge: 'c', next: short, repeat: short }),
      'Use at least 12 characters.',
    ],
    [
      'reset',
      () => submit_reset({ email: 'a@b.c', code: '123456', password: short, confirm: short }),
      rule,
    ],
    [
      'account',
      () =>
        change_password({
          current: 'old-password-1',
          next: short,
          confirm: short,
          signOutOthers: true,
        }),
      rule,
    ],
  ])('%s refuses 11 characters before any request', async (_label, submit, text) => {
    const calls = serve({});
    await expect(submit()).rejects.toThrow(text);
    expect(calls).toEqual([]);
  });

  it.each([
    [
      'create: mismatch',
      () =>
        submit_create({
          name: 'A',
          email: 'a@b.c',
          password: 'twelve-chars',
          confirm: 'twelve-charz',
          remember: true,
        }),
      'The two passwords do not match.',
    ],
    [
      'reset: five digits',
      () =>
        submit_reset({
          email: 'a@b.c',
          code: '12 34-5',
          password: 'twelve-chars',
          confirm: 'twelve-chars',
        }),
      'Enter the 6-digit code from the email.',
    ],
    [
      'account: same as current',
      () =>
        change_password({
          current: 'twelve-chars',
          next: 'twelve-chars',
          confirm: 'twelve-chars',
          signOutOthers: false,
        }),
      'The new password must be different from the old one.',
    ],
  ])('%s', async (_label, submit, text) => {
    const calls = serve({});
    await expect(submit()).rejects.toThrow(text);
    expect(calls).toEqual([]);
  });

  it('sends a reset with the digits of the code', async () => {
    const calls = serve({ 'POST /api/auth/password/reset': { body: { ok: true } } });
    await submit_reset({
      email: ' a@b.c ',
      code: '123-456',
      password: 'twelve-chars',
      confirm: 'twelve-chars',
    });
    expect(calls[0].body).toEqual({ email: 'a@b.c', code: '123456', new_password: 'twelve-chars' });
  });
});

describe('sign-in outcomes', () => {
  it('sends the device record, with its own name when none is given', async () => {
    const calls = signs_in_as('u1');
    await sign_in(ADDRESS, 'u1@example.com', 'a-long-password', '', false);
    expect(calls[0].body).toMatchObject({
      email: 'u1@example.com',
      remember: false,
      device_fingerprint: DEVICE_ID,
      app_version: '1.5.0',
      device_name: device_record().os + ' PC',
    });
    expect(localStorage.getItem('velora.server.url')).toBe(ADDRESS);
  });

  it('hands back a second step without keeping any session', async () => {
    localStorage.setItem('velora.server.token', 'old');
    serve({
      'POST /api/auth/login': {
        body: {
          ...serverReply<object>('login-second-step'),
          challenge: 'ch1',
          sent_to: 'a***@b.c',
          user: { email: 'a@b.c' },
        },
      },
    });
    const outcome = await sign_in(ADDRESS, 'typed@b.c', 'a-long-password');
    expect(outcome).toEqual({
      kind: 'mfa',
      challenge: 'ch1',
      method: 'totp',
      sentTo: 'a***@b.c',
      email: 'a@b.c',
      name: '',
    });
    expect(localStorage.getItem('velora.server.token')).toBeNull();
  });

  it.each([
    ['a session without token', { user: user('u1') }, 'Server did not return a session token.'],
    [
      'a second step without challenge',
      { setup_required: true },
      'Server asked for a second step but sent no challenge.',
    ],
  ])('fails on %s', async (_label, body, text) => {
    serve({ 'POST /api/auth/login': { body } });
    await expect(sign_in(ADDRESS, 'a@b.c', 'a-long-password')).rejects.toMatchObject({
      message: text,
      status: 500,
    });
    expect(localStorage.getItem('velora.server.token')).toBeNull();
  });

  it('puts back the earlier address when a sign-up is pending', async () => {
    localStorage.setItem('velora.server.url', 'http://before:1');
    serve({ 'POST /api/join/signup': { body: { ok: true, message: 'Wait for approval.' } } });
    const result = await sign_up({
      url: ADDRESS,
      name: 'A',
      email: 'a@b.c',
      password: 'twelve-chars',
      remember: true,
    });
    expect(result).toEqual({
      ok: true,
      status: 'pending',
      pending: true,
      message: 'Wait for approval.',
    });
    expect(localStorage.getItem('velora.server.url')).toBe('http://before:1');
  });

  it('restores the address after an address test', async () => {
    serve({
      'GET /api/server-info': { body: { version: '1', deployment: 'self', needs_setup: true } },
    });
    expect(await test_server_address('http://typed:1')).toEqual({
      ok: true,
      version: '1',
      deployment: 'self',
      needs_setup: true,
    });
    expect(localStorage.getItem('velora.server.url')).toBeNull();
  });

  it('writes no secret to the console on any road', async () => {
    const spies = (['log', 'info', 'warn', 'error', 'debug'] as const).map((m) =>
      vi.spyOn(console, m).mockImplementation(() => {}),
    );
    serve({
      'POST /api/auth/login': (r) =>
        (r.body as { password: string }).password === 'right-password-1'
          ? { body: { token: 'tok-secret', user: user('u1') } }
          : { status: 401, body: { error: 'Wrong password.' } },
      'GET /api/auth/me': { body: user('u1') },
      'POST /api/auth/mfa/verify': { status: 400, body: { error: 'That code did not work.' } },
    });
    await sign_in(ADDRESS, 'u1@example.com', 'right-password-1');
    await expect(sign_in(ADDRESS, 'u1@example.com', 'wrong-password-1')).rejects.toThrow(
      'Wrong password.',
    );
    await expect(verify_mfa_code('challenge-secret', '123456')).rejects.toThrow(
      'That code did not work.',
    );
    const logged = JSON.stringify(spies.flatMap((s) => s.mock.calls));
    for (const secret of [
      'right-password-1',
      'wrong-password-1',
      'tok-secret',
      'challenge-secret',
      '123456',
    ]) {
      expect(logged).not.toContain(secret);
    }
  });
});

describe('device record', () => {
  it('keeps its fingerprint across restarts and makes one when none is stored', () => {
    localStorage.removeItem('velora.device.fallback');
    const first = device_record();
    expect(first.device_fingerprint).toMatch(/^dev-[0-9a-f]{48}$/);
    expect(first.app_version).toBe('1.5.0');
    forget_device_record();
    localStorage.setItem('velora.device.name', '  Studio Mac  ');
    const again = device_record();
    expect(again.device_fingerprint).toBe(first.device_fingerprint);
    expect(again.device_name).toBe('Studio Mac');
  });

  it('replaces a stored id shorter than 16 characters', () => {
    localStorage.setItem('velora.device.fallback', 'short');
    expect(device_record().device_fingerprint).toMatch(/^dev-/);
  });

  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'macOS'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Linux'],
    ['Mozilla/5.0 (X11; FreeBSD)', 'Unknown'],
  ])('reads %j as %s', (agent, os) => {
    expect(detect_os(agent)).toBe(os);
  });
});

describe('texts and small answers', () => {
  it.each([
    [
      new TypeError('Failed to fetch'),
      'Cannot reach that server. Check the address, and that the server is running.',
    ],
    [
      new Error('NetworkError when attempting to fetch resource.'),
      'Cannot reach that server. Check the address, and that the server is running.',
    ],
    [
      new Error('Load failed'),
      'Cannot reach that server. Check the address, and that the server is running.',
    ],
    [new Error('Wrong password.'), 'Wrong password.'],
    [new Error(''), 'Something went wrong.'],
  ])('friendly_error_text(%s)', (e, text) => {
    expect(friendly_error_text(e)).toBe(text);
  });

  it.each([
    [{ methods: [{ method: 'email', available: true }] }, true],
    [[{ method: 'email' }], true],
    [{ methods: [{ method: 'email', available: false }] }, false],
    [{ methods: [{ method: 'totp' }] }, false],
  ])('email_mfa_available for %j', async (body, available) => {
    localStorage.setItem('velora.server.token', 'tok');
    serve({ 'GET /api/auth/mfa/methods': { body } });
    expect(await email_mfa_available()).toBe(available);
  });
});

describe('probe_server_health', () => {
  it.each([
    ['a success', [{ status: 200 }], { ok: true }],
    ['a refusal below 500', [{ status: 404 }], { ok: true }],
    [
      'a 502 that the second try reaches',
      [{ status: 502 }, { status: 200 }],
      { ok: false, kind: 'blocked', detail: 'HTTP 502' },
    ],
    [
      'a network failure twice',
      [{ fail: 'Failed to fetch' }, { fail: 'Failed to fetch' }],
      { ok: false, kind: 'unreachable', detail: 'Failed to fetch' },
    ],
  ])('reports %s', async (_label, replies, result) => {
    const queue = [...replies];
    const calls = install_fake_fetch(() => queue.shift() ?? { fail: 'none left' });
    expect(await probe_server_health('http://h:1/')).toEqual(result);
    expect(calls[0].url).toBe('http://h:1/api/health');
    if (calls.length > 1) expect(calls[1].mode).toBe('no-cors');
  });
});
