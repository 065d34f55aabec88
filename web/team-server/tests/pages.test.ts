// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  allowed_domains_note,
  continue_with_address,
  join_title,
  self_signup_offered,
} from '../connectionFlow';
import {
  centred_square,
  mfa_code_ready,
  mfa_status_line,
  picture_type_ok,
  profile_body,
} from '../profileForm';
import { reset_reachability } from '../reachability';
import { install_fake_fetch, type FakeReply } from './fakeFetch';

function serve(routes: Record<string, FakeReply>) {
  return install_fake_fetch((req) => routes[req.method + ' ' + req.path] ?? { status: 404 });
}

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
});
afterEach(() => vi.unstubAllGlobals());

describe('connection page: Continue', () => {
  it('strips trailing slashes and skips the join information on an unclaimed server', async () => {
    const calls = serve({
      'GET /api/server-info': { body: { version: '1' } },
      'GET /api/setup/status': { body: { needs_setup: true } },
    });
    expect(await continue_with_address('  http://10.0.0.5:8787/// ')).toEqual({
      address: 'http://10.0.0.5:8787',
      step: 'claim',
      join: null,
    });
    expect(calls.map((c) => c.path)).toEqual(['/api/server-info', '/api/setup/status']);
  });

  it('goes to sign-in without a create tab when the join information fails', async () => {
    serve({
      'GET /api/server-info': { body: {} },
      'GET /api/setup/status': { body: { needs_setup: false } },
      'GET /api/join/info': { status: 500 },
    });
    const found = await continue_with_address('http://h:1');
    expect(found.step).toBe('signin');
    expect([join_title(found.join), self_signup_offered(found.join)]).toEqual([
      'Join this team',
      false,
    ]);
  });

  it('fails with the address test error', async () => {
    install_fake_fetch(() => ({ fail: 'Failed to fetch' }));
    await expect(continue_with_address('http://h:1')).rejects.toThrow(
      /^Cannot reach the team server/,
    );
  });

  it.each([
    [
      { signup: 'open', team_name: 'Acme', needs_approval: false, allowed_domains: [] },
      true,
      'Acme',
      null,
    ],
    [
      {
        signup: 'approval',
        team_name: '',
        needs_approval: true,
        allowed_domains: ['a.com', 'b.org'],
      },
      true,
      'Join this team',
      'This server only accepts email addresses ending in @a.com, @b.org.',
    ],
    [
      { signup: 'closed', team_name: 'Acme', needs_approval: false, allowed_domains: [] },
      false,
      'Acme',
      null,
    ],
  ])('reads %j', (join, offered, title, note) => {
    expect([self_signup_offered(join), join_title(join), allowed_domains_note(join)]).toEqual([
      offered,
      title,
      note,
    ]);
  });
});

describe('account page: profile', () => {
  const fields = { name: ' Ann ', job_title: '', phone: ' 1 ', dob: '', bio: 'Hi ' };

  it.each([
    ['unchanged', null, false],
    ['removed', '', true],
    ['new', 'data:image/jpeg;base64,AA', true],
  ])('sends the picture only when %s', (_label, pending, sent) => {
    const body = profile_body(fields, pending);
    expect('avatar' in body).toBe(sent);
    if (sent) expect(body).toMatchObject({ avatar: pending });
    expect(body).toMatchObject({ name: 'Ann', phone: '1', bio: 'Hi', profile_done: true });
  });

  it('cuts the centred square of a wide picture', () => {
    expect(centred_square(1000, 400)).toEqual({ sx: 300, sy: 0, side: 400 });
    expect(centred_square(300, 500)).toEqual({ sx: 0, sy: 100, side: 300 });
  });

  it.each([
    ['image/png', true],
    ['image/JPEG', true],
    ['image/jpg', true],
    ['image/webp', true],
    ['image/gif', false],
    ['image/svg+xml', false],
    ['', false],
  ])('accepts %j: %s', (type, ok) => {
    expect(picture_type_ok(type)).toBe(ok);
  });

  it.each([
    [null, 'Checking…'],
    [
      { enabled: false, method: '', recovery_remaining: 0, required: true },
      'Off. This account signs in with a password only.',
    ],
    [
      { enabled: true, method: 'totp', recovery_remaining: 8, required: false },
      'On — authenticator app. 8 recovery code(s) left.',
    ],
    [
      { enabled: true, method: 'email', recovery_remaining: 1, required: false },
      'On — email. 1 recovery code(s) left.',
    ],
  ])('states two factors %j', (status, line) => {
    expect(mfa_status_line(status)).toBe(line);
  });

  it('keeps the two-factor buttons off for five digits', () => {
    expect([mfa_code_ready('12345'), mfa_code_ready(' 123456 ')]).toEqual([false, true]);
  });
});
