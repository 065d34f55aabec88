// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_reachability } from '../../team-server/reachability';
import { useGate } from '../../team-server/serverTransport';
import {
  install_fake_fetch,
  type FakeReply,
  type FakeRequest,
} from '../../team-server/tests/fakeFetch';
import { fake_indexed_db } from '../../team-server/tests/localFakes';
import { may_sign_out } from '../offline/signOutCheck';
import { serverReply } from '../../tests/replies';
import { TeamServerView } from './TeamServerView';

vi.mock('../offline/signOutCheck', () => ({ may_sign_out: vi.fn(async () => true) }));

type Route = FakeReply | ((r: FakeRequest) => FakeReply);
let calls: FakeRequest[] = [];

function serve(routes: Record<string, Route>) {
  calls = install_fake_fetch((req) => {
    const route = routes[req.method + ' ' + req.path];
    if (!route) return { status: 404, body: { error: 'no route' } };
    return typeof route === 'function' ? route(req) : route;
  });
}

// A claimed server, answering as the real one does.
const claimed = (join: FakeReply): Record<string, Route> => ({
  'GET /api/server-info': {
    body: { ...serverReply<object>('server-info'), version: '1', needs_setup: false },
  },
  'GET /api/setup/status': { body: { ...serverReply<object>('setup-status'), needs_setup: false } },
  'GET /api/join/info': join,
});

const person = {
  id: 'u1',
  email: 'ann@example.com',
  name: 'Ann Lee',
  role: 'editor',
  company_name: 'Acme',
};

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(new RegExp('^' + label)), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const sent = (path: string) => calls.filter((c) => c.path === path);

async function continue_to(address: string) {
  type('Server address', address);
  press('Continue');
  await waitFor(() => expect(screen.queryByRole('button', { name: 'Checking…' })).toBeNull());
}

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  fake_indexed_db();
  useGate.setState({ step: 'ready', user: null, local: true });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('connection page: Continue', () => {
  it('shows the address again without trailing slashes and goes straight to set-up', async () => {
    serve({
      'GET /api/server-info': { body: {} },
      'GET /api/setup/status': { body: { needs_setup: true } },
    });
    render(<TeamServerView />);
    expect(screen.getByText('Working locally')).toBeTruthy();
    await continue_to('http://10.0.0.5:8787//');
    expect(screen.getByRole('heading', { name: 'Set up your team' })).toBeTruthy();
    expect(sent('/api/join/info')).toHaveLength(0);
    press('Back');
    expect((screen.getByLabelText(/^Server address/) as HTMLInputElement).value).toBe(
      'http://10.0.0.5:8787',
    );
  });

  it.each<[string, FakeReply, string, boolean, string[]]>([
    ['a failed join call', { status: 500 }, 'Join this team', false, []],
    [
      'closed sign-up',
      { body: { signup: 'closed', team_name: 'Acme' } },
      'Acme',
      false,
      ['This server does not accept self-service sign-up.'],
    ],
    [
      'approval with domains',
      {
        body: {
          signup: 'approval',
          team_name: 'Acme',
          needs_approval: true,
          allowed_domains: ['acme.com', 'acme.org'],
        },
      },
      'Acme',
      true,
      [
        'New accounts on this server need an administrator to approve them.',
        'This server only accepts email addresses ending in @acme.com, @acme.org.',
      ],
    ],
  ])('after %s the sign-in step reads as it should', async (_, join, title, tabs, notes) => {
    serve(claimed(join));
    render(<TeamServerView />);
    await continue_to('http://h:1');
    expect(screen.getByRole('heading', { name: title })).toBeTruthy();
    expect(screen.queryByRole('tab', { name: 'Create account' }) !== null).toBe(tabs);
    if (tabs) fireEvent.click(screen.getByRole('tab', { name: 'Create account' }));
    for (const note of notes) expect(screen.getByText(new RegExp('^' + note))).toBeTruthy();
  });

  it('shows why an address could not be reached', async () => {
    install_fake_fetch(() => ({ fail: 'Failed to fetch' }));
    render(<TeamServerView />);
    await continue_to('http://h:1');
    expect(screen.getByRole('alert').textContent).toMatch(
      /^That didn’t work. Cannot reach the team server at .* Details: Failed to fetch$/,
    );
    expect(screen.getByRole('heading', { name: 'Connect to your team server' })).toBeTruthy();
  });
});

describe('connection page: claiming, signing in and signing up', () => {
  it.each([
    [
      'different passwords',
      'long enough pass',
      'long enough pasS',
      'The two passwords do not match.',
    ],
    ['an 11-character password', 'eleven char', 'eleven char', 'Use a password of at least 12'],
  ])('refuses %s before any request', async (_, password, confirm, text) => {
    serve({
      'GET /api/server-info': { body: {} },
      'GET /api/setup/status': { body: { needs_setup: true } },
    });
    render(<TeamServerView />);
    await continue_to('http://h:1');
    type('Your full name', 'Ann Lee');
    type('Your email', 'ann@example.com');
    type('Choose a password', password);
    type('Confirm password', confirm);
    press('Claim server and become administrator');
    await screen.findByText(new RegExp('^' + text));
    expect(sent('/api/setup')).toHaveLength(0);
  });

  it('claims a server, signs its owner in and reports the change', async () => {
    const owner = { ...person, role: 'owner', is_owner: true };
    serve({
      'GET /api/server-info': { body: {} },
      'GET /api/setup/status': { body: { needs_setup: true } },
      'POST /api/setup': { body: { ok: true } },
      'POST /api/auth/login': { body: { token: 't1', user: owner } },
      'GET /api/auth/me': { body: owner },
    });
    const changed = vi.fn();
    render(<TeamServerView onChanged={changed} />);
    await continue_to('http://h:1');
    type('Your full name', ' Ann Lee ');
    type('Your email', 'ann@example.com');
    type('Choose a password', 'a long enough pass');
    type('Confirm password', 'a long enough pass');
    press('Claim server and become administrator');
    await screen.findByRole('heading', { name: 'You are signed in' });
    expect(sent('/api/setup')[0].body).toMatchObject({
      admin_name: 'Ann Lee',
      admin_email: 'ann@example.com',
      remember: false,
    });
    expect(sent('/api/setup')[0].body).not.toHaveProperty('company_name');
    expect(sent('/api/auth/login')[0].body).toMatchObject({ device_name: 'Velora Desktop' });
    expect(screen.getByText('Ann Lee (ann@example.com)')).toBeTruthy();
    expect(screen.getByText(/You administer this team/)).toBeTruthy();
    expect(screen.getByText('Connected')).toBeTruthy();
    expect(changed).toHaveBeenCalledTimes(1);
    expect(useGate.getState()).toMatchObject({ user: { id: 'u1' }, local: false });
  });

  it.each<[string, FakeReply, string]>([
    ['the server says why', { status: 401, body: { error: 'Wrong password.' } }, 'Wrong password.'],
    [
      'the server gives no reason',
      { status: 401, body: {} },
      'That email address and password were not recognised.',
    ],
  ])('a failed sign-in shows its message when %s', async (_, reply, text) => {
    serve({ ...claimed({ body: { signup: 'closed' } }), 'POST /api/auth/login': reply });
    render(<TeamServerView />);
    await continue_to('http://h:1');
    type('Email', 'ann@example.com');
    type('Password', 'whatever it is');
    press('Sign in');
    expect((await screen.findByRole('alert')).textContent).toBe('That didn’t work. ' + text);
    expect(localStorage.getItem('velora.server.token')).toBeNull();
  });

  it('shows the second step when the sign-in asks for one, and Cancel returns', async () => {
    serve({
      ...claimed({ body: { signup: 'closed' } }),
      'POST /api/auth/login': { body: { mfa_required: true, challenge: 'c1', method: 'totp' } },
    });
    render(<TeamServerView />);
    await continue_to('http://h:1');
    type('Email', 'ann@example.com');
    type('Password', 'whatever it is');
    press('Sign in');
    await screen.findByRole('heading', { name: 'Finish signing in' });
    expect(screen.getByText('One more step before this device is trusted.')).toBeTruthy();
    press('Cancel');
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeTruthy();
  });

  it('ends a pending sign-up on the sign-in tab with the address filled in', async () => {
    serve({
      ...claimed({ body: { signup: 'approval', needs_approval: true } }),
      'POST /api/join/signup': { body: { ok: true, status: 'pending' } },
    });
    render(<TeamServerView />);
    await continue_to('http://h:1');
    fireEvent.click(screen.getByRole('tab', { name: 'Create account' }));
    type('Your name', 'Bo Chan');
    type('Email', ' bo@example.com ');
    type('Job title', '');
    type('Password', 'a long enough pass');
    type('Confirm password', 'a long enough pass');
    press('Create account');
    await screen.findByText(/^Your request has been sent\./);
    expect(sent('/api/join/signup')[0].body).not.toHaveProperty('job_title');
    expect(screen.getByRole('tab', { name: 'Sign in' }).getAttribute('aria-selected')).toBe('true');
    expect((screen.getByLabelText(/^Email/) as HTMLInputElement).value).toBe('bo@example.com');
    expect((screen.getByLabelText(/^Password/) as HTMLInputElement).value).toBe('');
  });
});

describe('connection page: signed in', () => {
  const signed_in = (u: object) => {
    localStorage.setItem('velora.server.token', 'tok');
    localStorage.setItem('velora.server.user', JSON.stringify(u));
  };

  it.each([
    ['a named editor', person, 'Ann Lee (ann@example.com)', 'Acme', 'role-editor', false],
    [
      'an unnamed person without a role',
      { id: 'u2', email: 'x@y.z', role: '' },
      'x@y.z',
      '—',
      'role-viewer',
      false,
    ],
    [
      'an admin',
      { ...person, role: 'admin' },
      'Ann Lee (ann@example.com)',
      'Acme',
      'role-admin',
      true,
    ],
  ])('shows %s', (_, u, who, team, pill, admin) => {
    signed_in(u);
    render(<TeamServerView />);
    expect(screen.getByText(who)).toBeTruthy();
    expect(screen.getByText(team)).toBeTruthy();
    expect(document.querySelector('.ui-pill')?.className).toContain(pill);
    expect(screen.queryByText(/You administer this team/) !== null).toBe(admin);
  });

  it('signs out to the address step even when the server cannot be reached', async () => {
    signed_in(person);
    install_fake_fetch(() => ({ fail: 'Failed to fetch' }));
    const changed = vi.fn();
    render(<TeamServerView onChanged={changed} />);
    press('Sign out and work locally');
    await screen.findByRole('heading', { name: 'Connect to your team server' });
    expect(screen.getByText('Working locally')).toBeTruthy();
    expect(localStorage.getItem('velora.server.token')).toBeNull();
    expect(changed).toHaveBeenCalledTimes(1);
    expect(useGate.getState().local).toBe(true);
  });

  it('stays signed in when the question about unsent offline changes is declined', async () => {
    signed_in(person);
    serve({});
    vi.mocked(may_sign_out).mockResolvedValueOnce(false);
    render(<TeamServerView />);
    press('Sign out and work locally');
    await waitFor(() => expect(may_sign_out).toHaveBeenCalled());
    await act(async () => {});
    expect(calls).toEqual([]);
    expect(localStorage.getItem('velora.server.token')).toBe('tok');
    expect(screen.getByText('Connected')).toBeTruthy();
  });
});
