// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forget_device_record } from '../../team-server/device';
import { reset_reachability } from '../../team-server/reachability';
import { useGate } from '../../team-server/serverTransport';
import { install_fake_fetch, type FakeReply } from '../../team-server/tests/fakeFetch';
import { fake_host, fake_indexed_db, remove_host } from '../../team-server/tests/localFakes';
import { serverReply } from '../../tests/replies';
import { SignInGate } from './SignInGate';

const owner = { id: 'u1', email: 'ann@example.test', name: 'Ann Lee', role: 'owner' };
type Routes = Record<string, FakeReply | ((body: unknown) => FakeReply)>;

// The team server as the screens meet it: replies by method and path, and what was asked.
function server(routes: Routes) {
  return install_fake_fetch((req) => {
    const r = routes[req.method + ' ' + req.path.split('?')[0]];
    if (typeof r === 'function') return r(req.body);
    return r ?? { fail: 'Failed to fetch' };
  });
}
const claimed: Routes = {
  'POST /api/device/wipe-check': { body: { wipe: false } },
  'GET /api/setup/status': { body: { needs_setup: false } },
};
const signedIn: Routes = {
  'GET /api/auth/me': { body: owner },
};

const settle = () => act(async () => {});
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) =>
  fireEvent.change(field(label), { target: { value } });
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const alertText = () => screen.queryByRole('alert')?.textContent ?? '';
const posts = (calls: { method: string; path: string }[]) =>
  calls.filter((c) => c.method !== 'GET' && c.path !== '/api/device/wipe-check');

async function openGate(routes: Routes) {
  const calls = server(routes);
  render(
    <SignInGate>
      <main>the application</main>
    </SignInGate>,
  );
  await settle();
  return calls;
}

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  forget_device_record();
  fake_indexed_db();
  fake_host();
  useGate.setState({ step: 'checking', user: null, local: false, started: false });
});

afterEach(() => {
  cleanup();
  remove_host();
  vi.unstubAllGlobals();
});

describe('the gate', () => {
  it('shows the checking card until the server answers', async () => {
    server({ ...claimed, 'GET /api/setup/status': { delayMs: 50, body: {} } });
    render(<SignInGate>app</SignInGate>);
    expect(screen.getByRole('status').textContent).toBe('Checking your team server...');
    expect(await screen.findByRole('heading', { name: 'Velora Nexa' })).toBeTruthy();
  });

  it('claims an unclaimed server in place of the sign-in and opens the application', async () => {
    const calls = await openGate({
      ...claimed,
      ...signedIn,
      'GET /api/setup/status': { body: { needs_setup: true } },
      'POST /api/setup': { body: { ok: true } },
      'POST /api/auth/login': { body: { token: 't1', user: owner } },
    });
    expect(screen.getByRole('heading', { name: 'Set up your team' })).toBeTruthy();
    type('Your full name', 'Ann Lee');
    type('Your email', 'ann@example.test');
    type('Choose a password', 'long enough pass');
    type('Confirm password', 'long enough pasS');
    click('Claim server and become administrator');
    await settle();
    expect(alertText()).toBe('That didn’t work. The two passwords do not match.');
    expect(posts(calls)).toEqual([]);

    type('Confirm password', 'long enough pass');
    click('Claim server and become administrator');
    expect(await screen.findByText('the application')).toBeTruthy();
    expect(posts(calls).map((c) => c.path)).toEqual(['/api/setup', '/api/auth/login']);
    expect(useGate.getState().user?.email).toBe('ann@example.test');
  });

  it.each([
    ['Set up your team', true],
    ['Velora Nexa', false],
  ])('lets the user work locally from "%s"', async (heading, needsSetup) => {
    await openGate({
      ...claimed,
      'GET /api/setup/status': { body: { needs_setup: needsSetup } },
    });
    expect(screen.getByRole('heading', { name: heading })).toBeTruthy();
    click('Work on this computer only');
    expect(await screen.findByText('the application')).toBeTruthy();
    expect(useGate.getState().local).toBe(true);
  });

  it('sends a new account through the profile form, with only the fields filled in', async () => {
    let patched: unknown = null;
    const calls = await openGate({
      ...claimed,
      ...signedIn,
      'POST /api/join/signup': { body: { token: 't1', user: owner } },
      'PATCH /api/account': (body) => {
        patched = body;
        return patched && (body as { phone?: string }).phone === 'x'
          ? { status: 400, body: { error: 'Phone not valid.' } }
          : { body: { ok: true } };
      },
    });
    fireEvent.click(screen.getByRole('tab', { name: 'Create account' }));
    type('Your full name', 'Ann Lee');
    type('Email', 'ann@example.test');
    type('Password', 'long enough pass');
    type('Confirm password', 'long enough pass');
    click('Create account');
    expect(await screen.findByRole('heading', { name: 'Welcome, Ann Lee' })).toBeTruthy();

    type('Job title', '  Planner ');
    type('Phone', 'x');
    click('Save and continue');
    await settle();
    expect(alertText()).toBe('Phone not valid.');
    expect(screen.getByRole('heading', { name: 'Welcome, Ann Lee' })).toBeTruthy();

    type('Phone', '   ');
    click('Save and continue');
    expect(await screen.findByText('the application')).toBeTruthy();
    expect(patched).toEqual({ job_title: 'Planner' });
    expect(calls.filter((c) => c.method === 'PATCH')).toHaveLength(2);
  });
});

describe('the sign-in screen', () => {
  it.each([
    ['a short password', 'short pass1', 'short pass1', 'Use a password of at least 12 characters.'],
    [
      'different passwords',
      'long enough pass',
      'long enough pas',
      'The two passwords do not match.',
    ],
  ])('refuses %s on create before any request', async (_, password, confirm, text) => {
    const calls = await openGate(claimed);
    fireEvent.click(screen.getByRole('tab', { name: 'Create account' }));
    expect(screen.getByText('Create your account.')).toBeTruthy();
    type('Your full name', 'Ann');
    type('Email', 'ann@example.test');
    type('Password', password);
    type('Confirm password', confirm);
    click('Create account');
    await settle();
    expect(alertText()).toContain(text);
    expect(posts(calls)).toEqual([]);
  });

  it('offers no create tab on a team with closed sign-up', async () => {
    localStorage.setItem(
      'velora.company.config',
      JSON.stringify({ company_name: 'Acme', signup_mode: 'closed' }),
    );
    await openGate(claimed);
    expect(screen.getByRole('heading', { name: 'Acme' })).toBeTruthy();
    const tab = screen.getByRole('tab', { name: 'Create account' }) as HTMLButtonElement;
    expect(tab.disabled).toBe(true);
    expect(tab.title).toBe('This team only allows accounts created by an administrator.');
    expect(screen.getByText('Connected to Acme.')).toBeTruthy();
  });

  it('says a server it cannot reach in plain words, and the remember hint follows the box', async () => {
    await openGate({ ...claimed, 'POST /api/auth/login': { fail: 'Failed to fetch' } });
    const hint = 'Keeps you signed in until you sign out. Leave this off on a shared machine.';
    expect(screen.getByText(hint)).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Remember me on this computer'));
    expect(screen.queryByText(hint)).toBeNull();
    type('Email', 'ann@example.test');
    type('Password', 'long enough pass');
    click('Sign in');
    await settle();
    expect(alertText()).toBe(
      'Cannot reach that server. Check the address, and that the server is running.',
    );
    expect(localStorage.getItem('velora.server.token')).toBeNull();
  });

  it('shows an account awaiting approval, with the support address', async () => {
    localStorage.setItem(
      'velora.company.config',
      JSON.stringify({ signup_mode: 'approval', support_email: 'help@example.test' }),
    );
    await openGate({ ...claimed, 'POST /api/join/signup': { body: { status: 'pending' } } });
    fireEvent.click(screen.getByRole('tab', { name: 'Create account' }));
    type('Your full name', 'Ann');
    type('Email', 'ann@example.test');
    type('Password', 'long enough pass');
    type('Confirm password', 'long enough pass');
    click('Create account');
    expect(await screen.findByRole('heading', { name: 'Almost there' })).toBeTruthy();
    expect(
      screen.getByText(
        'Your account has been created and is waiting for an administrator to approve it.',
      ),
    ).toBeTruthy();
    expect(screen.getByText(/as soon as your administrator approves you/).textContent).toBe(
      'You will be able to sign in as soon as your administrator approves you - contact help@example.test if it is urgent.',
    );
    click('Back to sign in');
    expect(screen.getByText('Sign in to continue.')).toBeTruthy();
    expect(field('Email').value).toBe('ann@example.test');
  });
});

describe('the password reset', () => {
  it('checks the address and the code first, then changes the password and says so', async () => {
    let reset: unknown = null;
    const calls = await openGate({
      ...claimed,
      'POST /api/auth/password/forgot': { body: { message: 'Check your inbox.' } },
      'POST /api/auth/password/reset': (body) => {
        reset = body;
        return { body: { ok: true } };
      },
    });
    click('Forgot password?');
    expect(screen.getByRole('heading', { name: 'Reset your password' })).toBeTruthy();
    type('Email', 'ann.example.test');
    click('Send code');
    await settle();
    expect(alertText()).toBe('Enter the email address you sign in with.');
    expect(posts(calls)).toEqual([]);

    type('Email', ' ann@example.test ');
    click('Send code');
    expect(await screen.findByText('Check your inbox.')).toBeTruthy();
    type('6-digit code', '12 345');
    type('New password', 'long enough pass');
    type('Confirm new password', 'long enough pass');
    click('Change password');
    await settle();
    expect(alertText()).toBe('Enter the 6-digit code from the email.');

    type('6-digit code', '123 456');
    click('Change password');
    expect(
      await screen.findByText('Password changed. Sign in with your new password.'),
    ).toBeTruthy();
    expect(screen.getByText('Sign in to continue.')).toBeTruthy();
    expect(reset).toEqual({
      email: 'ann@example.test',
      code: '123456',
      new_password: 'long enough pass',
    });
  });
});

describe('the second step', () => {
  // The server's own answer of that step, with the challenge and the person these tests use.
  const login = (step: string): Routes => ({
    ...claimed,
    ...signedIn,
    'POST /api/auth/login': {
      body: {
        ...serverReply<object>(step),
        challenge: 'c1',
        user: { name: 'Ann', email: owner.email },
      },
    },
  });
  async function signIn(routes: Routes) {
    const calls = await openGate(routes);
    type('Email', owner.email);
    type('Password', 'the first pass');
    click('Sign in');
    await screen.findByRole('heading', { name: 'Finish signing in' });
    return calls;
  }

  it('sets up e-mailed codes: choose, code, recovery codes kept, then the application', async () => {
    const writeText = vi.fn(async (_: string) => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    let started: unknown = null;
    await signIn({
      ...login('login-second-step-setup'),
      'GET /api/auth/mfa/methods': { body: serverReply('mfa-methods') },
      'POST /api/auth/mfa/enrol/start': (body) => {
        started = body;
        return { body: { method: 'email', sent_to: owner.email } };
      },
      'POST /api/auth/mfa/resend': { body: { sent_to: 'other@example.test' } },
      'POST /api/auth/mfa/enrol/confirm': {
        body: { token: 't1', user: owner, recovery_codes: ['aaaa-1111', 'bbbb-2222'] },
      },
    });
    expect(screen.getByRole('heading', { name: 'Set up two-factor sign-in' })).toBeTruthy();
    await screen.findByRole('button', { name: /Emailed code/ });
    type('Email address', ' me@example.test ');
    fireEvent.click(screen.getByRole('button', { name: /Emailed code/ }));
    expect(
      await screen.findByText(`Code sent to ${owner.email}. It expires in about ten minutes.`),
    ).toBeTruthy();
    expect(started).toEqual({ challenge: 'c1', method: 'email', destination: 'me@example.test' });
    click('Send again');
    expect(await screen.findByText(/Code sent to other@example.test\./)).toBeTruthy();

    const confirm = screen.getByRole('button', { name: 'Confirm' }) as HTMLButtonElement;
    type('Six-digit code', '12a34-5');
    expect(field('Six-digit code').value).toBe('12345');
    expect(confirm.disabled).toBe(true);
    type('Six-digit code', '1234567');
    expect(field('Six-digit code').value).toBe('123456');
    click('Confirm');
    expect(await screen.findByRole('heading', { name: 'Save your recovery codes' })).toBeTruthy();
    const codes = within(screen.getByRole('list', { name: 'Recovery codes' }));
    expect(codes.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'aaaa-1111',
      'bbbb-2222',
    ]);
    const next = screen.getByRole('button', { name: 'Continue' }) as HTMLButtonElement;
    expect(next.disabled).toBe(true);
    click('Copy to clipboard');
    await settle();
    expect(writeText).toHaveBeenCalledWith('aaaa-1111\nbbbb-2222');
    expect(screen.getByRole('button', { name: 'Copied' })).toBeTruthy();
    expect(
      (screen.getByLabelText('I have stored these somewhere safe') as HTMLInputElement).checked,
    ).toBe(true);
    click('Continue');
    expect(await screen.findByText('the application')).toBeTruthy();
  });

  it('offers only the authenticator when the server has no way to send codes', async () => {
    const methods = serverReply('mfa-methods');
    for (const m of methods.methods) if (m.method === 'email') m.available = false;
    await signIn({
      ...login('login-second-step-setup'),
      'GET /api/auth/mfa/methods': { body: methods },
    });
    expect(screen.getByRole('heading', { name: 'Set up two-factor sign-in' })).toBeTruthy();
    await settle();
    expect(screen.getByRole('button', { name: /Authenticator app/ })).toBeTruthy();
    expect(screen.queryByRole('button', { name: /Emailed code/ })).toBeNull();
    expect(screen.queryByLabelText('Email address')).toBeNull();
    expect(screen.getByText(/your server has no delivery route configured/)).toBeTruthy();
  });

  it('shows the authenticator key under "Cannot scan?", and no address field after it', async () => {
    await signIn({
      ...login('login-second-step-setup'),
      'POST /api/auth/mfa/enrol/start': {
        body: {
          method: 'totp',
          otpauth_uri: 'otpauth://totp/Velora:ann?secret=JBSWY3DPEHPK3PXP',
          secret: 'JBSWY3DPEHPK3PXP',
          secret_grouped: 'JBSW Y3DP EHPK 3PXP',
          account: owner.email,
          digits: 6,
          period: 30,
        },
      },
    });
    fireEvent.click(screen.getByRole('button', { name: /Authenticator app/ }));
    expect(
      await screen.findByRole('heading', { name: 'Scan this with your authenticator' }),
    ).toBeTruthy();
    expect(screen.getByRole('img', { name: 'QR code' })).toBeTruthy();
    expect(screen.queryByText('JBSW Y3DP EHPK 3PXP')).toBeNull();
    click('Cannot scan? Type it in instead');
    expect(screen.getByText('JBSW Y3DP EHPK 3PXP')).toBeTruthy();
    expect(
      screen.getByText(`Account: ${owner.email} · 6 digits · refreshes every 30s`),
    ).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Send again' })).toBeNull();
    click('Hide the key');
    expect(screen.queryByText('JBSW Y3DP EHPK 3PXP')).toBeNull();
    click('Back');
    expect(screen.queryByLabelText('Email address')).toBeNull();
  });

  it('changes a password the administrator set, then asks for a code', async () => {
    let forced: unknown = null;
    await signIn({
      ...login('login-password-change'),
      'POST /api/auth/password/forced': (body) => {
        forced = body;
        return {
          body: { mfa_required: true, challenge: 'c2', method: 'email', sent_to: owner.email },
        };
      },
      'POST /api/auth/mfa/verify': { status: 401, body: { error: 'That code is not right.' } },
    });
    expect(screen.getByRole('heading', { name: 'Choose your own password' })).toBeTruthy();
    expect(
      screen.getByText(
        `The password you just used was set by an administrator for ${owner.email}. Pick one only you know before going any further.`,
      ),
    ).toBeTruthy();
    type('New password', 'eleven char');
    type('Repeat it', 'eleven char');
    click('Set password');
    await settle();
    expect(alertText()).toBe('Use at least 12 characters.');
    expect(forced).toBeNull();

    type('New password', 'twelve chars');
    type('Repeat it', 'twelve chars');
    click('Set password');
    expect(await screen.findByRole('heading', { name: 'Two-factor sign-in' })).toBeTruthy();
    expect(forced).toEqual({ challenge: 'c1', new_password: 'twelve chars' });
    expect(
      screen.getByText(`We sent a code to ${owner.email}. Signing in as ${owner.email}.`),
    ).toBeTruthy();
    type('Code', '123456');
    click('Sign in');
    await settle();
    expect(alertText()).toBe('That code is not right.');
    click('Cancel');
    expect(screen.getByText('Sign in to continue.')).toBeTruthy();
    expect(field('Password').value).toBe('');
  });
});
