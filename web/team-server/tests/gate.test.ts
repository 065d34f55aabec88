// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { revoked_text, initials, list_sessions } from '../account';
import {
  company_config,
  connected_line,
  create_tab_disabled,
  sign_in_address,
  sign_in_title,
} from '../companyConfig';
import { forget_device_record } from '../device';
import { set_gate_reload, useGate } from '../gateStore';
import { hold_local_writes, local_set } from '../localKeys';
import { reset_reachability } from '../reachability';
import { is_signed_in } from '../serverTransport';
import { fake_host, fake_indexed_db, remove_host } from './localFakes';
import { install_fake_fetch, type FakeReply } from './fakeFetch';

const me = { id: 'u1', email: 'ann@example.com', name: 'Ann', role: 'owner' };

function serve(routes: Record<string, FakeReply>) {
  return install_fake_fetch(
    (req) => routes[req.method + ' ' + req.path] ?? { fail: 'Failed to fetch' },
  );
}

const settled = () => vi.waitFor(() => expect(useGate.getState().step).not.toBe('checking'));

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  forget_device_record();
  fake_indexed_db();
  fake_host();
  useGate.setState({ step: 'checking', user: null, local: false, started: false });
});

afterEach(() => {
  hold_local_writes(false);
  remove_host();
  vi.unstubAllGlobals();
});

describe('gate without a session', () => {
  it.each([
    ['an unclaimed server', { 'GET /api/setup/status': { body: { needs_setup: true } } }, 'setup'],
    ['a claimed server', { 'GET /api/setup/status': { body: { needs_setup: false } } }, 'sign-in'],
    ['no server at all', {}, 'sign-in'],
  ])('shows the right step for %s', async (_label, routes, step) => {
    serve({ 'POST /api/device/wipe-check': { body: { wipe: false } }, ...routes });
    await useGate.getState().start();
    expect(useGate.getState().step).toBe(step);
  });

  it('works on this computer only until the next start', async () => {
    serve({ 'GET /api/setup/status': { body: { needs_setup: false } } });
    await useGate.getState().start();
    await useGate.getState().work_locally();
    expect(useGate.getState()).toMatchObject({ step: 'ready', local: true, user: null });
    expect(is_signed_in()).toBe(false);
    useGate.setState({ step: 'checking', local: false, started: false });
    await useGate.getState().start();
    expect(useGate.getState().step).toBe('sign-in');
  });

  it('opens working locally, asking no server, when the host starts it so', async () => {
    const calls = serve({});
    (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = { kind: 'serve', startLocal: true };
    vi.resetModules();
    const { useGate: fresh } = await import('../gateStore');
    expect(fresh.getState()).toMatchObject({ step: 'ready', local: true, user: null });
    await fresh.getState().start();
    expect(fresh.getState().step).toBe('ready');
    expect(calls).toEqual([]);
  });

  it('sends a new account through the profile form first', () => {
    useGate.getState().signed_in(null, true);
    expect(useGate.getState().step).toBe('profile');
    useGate.getState().profile_done();
    expect(useGate.getState().step).toBe('ready');
    useGate.getState().signed_in(null, false);
    expect(useGate.getState().step).toBe('ready');
  });
});

describe('gate with a stored session', () => {
  beforeEach(() => {
    localStorage.setItem('velora.server.token', 'tok');
    localStorage.setItem('velora.server.user', JSON.stringify(me));
  });

  it('is ready from the first frame, before any check has run', async () => {
    const calls = serve({});
    vi.resetModules();
    const { useGate: fresh } = await import('../gateStore');
    expect(fresh.getState()).toMatchObject({ step: 'ready', user: { name: 'Ann' } });
    expect(calls).toEqual([]);
  });

  it('opens the application at once and checks in the background', async () => {
    serve({
      'POST /api/device/wipe-check': { delayMs: 50, body: { wipe: false } },
      'GET /api/auth/me': { body: { ...me, name: 'Ann Lee' } },
    });
    const started = useGate.getState().start();
    expect(useGate.getState().step).toBe('ready');
    await started;
    expect(useGate.getState().user?.name).toBe('Ann Lee');
  });

  it.each([
    [401, 'sign-in'],
    [403, 'sign-in'],
    [500, 'ready'],
  ])('goes to %s after a %i from the check', async (status, step) => {
    serve({
      'POST /api/device/wipe-check': { body: { wipe: false } },
      'GET /api/auth/me': { status, body: { error: 'no' } },
    });
    await useGate.getState().start();
    expect(useGate.getState().step).toBe(step);
  });

  it('reloads after a remote wipe', async () => {
    const reload = vi.fn();
    set_gate_reload(reload);
    serve({ 'POST /api/device/wipe-check': { body: { wipe: true } } });
    await useGate.getState().start();
    expect(reload).toHaveBeenCalledOnce();
    expect(localStorage.getItem('velora.server.token')).toBeNull();
    // A preference pull answered after the wipe writes nothing back before the reload.
    expect(local_set('velora.theme', 'veloralight')).toBe(false);
    expect(localStorage.getItem('velora.theme')).toBeNull();
  });

  it('uses the stored user when a token has no user and the check fails otherwise', async () => {
    localStorage.removeItem('velora.server.user');
    serve({
      'POST /api/device/wipe-check': { body: { wipe: false } },
      'GET /api/auth/me': { status: 502 },
    });
    await useGate.getState().start();
    await settled();
    expect(useGate.getState()).toMatchObject({ step: 'ready', user: null });
  });
});

describe('company configuration', () => {
  it('stays unset: product title, built-in address, create tab offered', () => {
    const c = company_config();
    expect(sign_in_title(c)).toBe('Velora Nexa');
    expect(sign_in_address(c)).toBe('http://127.0.0.1:8420');
    expect(create_tab_disabled(c)).toBe(false);
    expect(connected_line(c)).toBe('Connected to 127.0.0.1.');
  });

  it('disables the create tab for closed sign-up', () => {
    localStorage.setItem(
      'velora.company.config',
      JSON.stringify({ company_name: 'Acme', signup_mode: 'closed' }),
    );
    const c = company_config();
    expect(create_tab_disabled(c)).toBe(true);
    expect([sign_in_title(c), connected_line(c)]).toEqual(['Acme', 'Connected to Acme.']);
  });
});

describe('account answers', () => {
  it.each([
    [0, 'No other devices were signed in.'],
    [1, 'Signed out of 1 other device.'],
    [3, 'Signed out of 3 other devices.'],
  ])('revoking %i reads %j', (n, text) => {
    expect(revoked_text(n)).toBe(text);
  });

  it.each([
    ['Ann Marie Lee', '', 'AL'],
    ['', 'john.smith@example.com', 'JS'],
    ['', 'bo@example.com', 'BO'],
    ['  ', '', '?'],
    ['zoë', '', 'ZO'],
  ])('initials of %j / %j are %j', (name, email, text) => {
    expect(initials(name, email)).toBe(text);
  });

  it('reads session times in seconds as milliseconds', async () => {
    localStorage.setItem('velora.server.token', 'tok');
    serve({
      'GET /api/account/sessions': {
        body: {
          sessions: [{ id: 's1', current: true, issued_at: 1700000000, expires_at: 1700000000123 }],
        },
      },
    });
    expect(await list_sessions()).toEqual([
      {
        id: 's1',
        device_name: '',
        current: true,
        issued_at: 1700000000000,
        expires_at: 1700000000123,
      },
    ]);
  });
});
