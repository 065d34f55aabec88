// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_reachability } from '../../team-server/reachability';
import {
  install_fake_fetch,
  type FakeReply,
  type FakeRequest,
} from '../../team-server/tests/fakeFetch';
import { serverReply } from '../../tests/replies';
import { AccountView } from './AccountView';

type Route = FakeReply | ((r: FakeRequest) => FakeReply);
let calls: FakeRequest[] = [];

// The server's own answer about the signed-in person, as Ann.
const ann = {
  ...serverReply<object>('me'),
  id: 'u1',
  email: 'ann@example.com',
  name: 'Ann Lee',
  role: 'editor',
  company_name: 'Acme',
  avatar: null as string | null,
};

function serve(routes: Record<string, Route> = {}) {
  const all: Record<string, Route> = { 'GET /api/auth/me': { body: ann }, ...routes };
  calls = install_fake_fetch((req) => {
    const route = all[req.method + ' ' + req.path];
    if (!route) return { status: 404, body: { error: 'no route' } };
    return typeof route === 'function' ? route(req) : route;
  });
}

function signed_in(u: object = ann) {
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.user', JSON.stringify(u));
}

const sent = (method: string, path: string) =>
  calls.filter((c) => c.method === method && c.path === path);
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));
const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(new RegExp('^' + label)), { target: { value } });
const settle = () => act(async () => {});

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('account page', () => {
  it('says how to connect when nobody is signed in', () => {
    serve();
    render(<AccountView />);
    expect(screen.getByText('Not signed in')).toBeTruthy();
    expect(screen.getByText(/Connect to your team server under/).textContent).toBe(
      'Connect to your team server under Settings → Team server.',
    );
    expect(calls).toHaveLength(0);
  });

  it('reads the user again when it opens', async () => {
    signed_in({ ...ann, name: 'Old Name' });
    serve();
    render(<AccountView />);
    await waitFor(() =>
      expect((screen.getByLabelText(/^Display name/) as HTMLInputElement).value).toBe('Ann Lee'),
    );
    expect(screen.getByText(/^Your details on .* · Acme$/)).toBeTruthy();
  });

  it.each([
    ['an inline picture', 'data:image/png;base64,AAAA', true],
    ['a picture on another plain-http host', 'http://elsewhere.test/a.png', false],
    ['a script address', 'javascript:alert(1)', false],
  ])('shows %s only when the picture rule allows it', async (_, avatar, shown) => {
    signed_in({ ...ann, avatar });
    serve({ 'GET /api/auth/me': { body: { ...ann, avatar } } });
    render(<AccountView />);
    await settle();
    expect(screen.queryByAltText('Your picture') !== null).toBe(shown);
    expect(screen.queryByText('AL') !== null).toBe(!shown);
    expect(screen.getByRole('button', { name: shown ? 'Change picture' : 'Upload picture' }));
  });
});

describe('account page: profile', () => {
  const patch = () => sent('PATCH', '/api/account');

  it('sends no picture unless it changed, and "" after Remove', async () => {
    const avatar = 'data:image/jpeg;base64,BBBB';
    signed_in({ ...ann, avatar });
    serve({
      'GET /api/auth/me': { body: { ...ann, avatar } },
      'PATCH /api/account': { body: ann },
    });
    const changed = vi.fn();
    window.addEventListener('velora:profile-changed', changed);
    render(<AccountView />);
    await settle();
    type('Job title', '  Planner ');
    press('Save changes');
    await screen.findByText('Your profile has been saved.');
    expect(patch()[0].body).toEqual({
      name: 'Ann Lee',
      job_title: 'Planner',
      phone: '',
      dob: '',
      bio: '',
      profile_done: true,
    });
    expect(changed).toHaveBeenCalledTimes(1);
    press('Remove');
    expect(screen.getByText('AL')).toBeTruthy();
    press('Save changes');
    await waitFor(() => expect(patch()).toHaveLength(2));
    expect(patch()[1].body).toMatchObject({ avatar: '' });
    window.removeEventListener('velora:profile-changed', changed);
  });

  it('keeps the form and shows the server’s sentence when a save fails', async () => {
    signed_in();
    serve({ 'PATCH /api/account': { status: 400, body: { error: 'Name is too long.' } } });
    render(<AccountView />);
    await settle();
    type('Display name', 'A new name');
    press('Save changes');
    expect((await screen.findByRole('alert')).textContent).toBe('Name is too long.');
    expect((screen.getByLabelText(/^Display name/) as HTMLInputElement).value).toBe('A new name');
  });

  describe('picture', () => {
    // jsdom decodes no images: a stand-in that reports a 1000 by 400 picture.
    class WideImage {
      naturalWidth = 1000;
      naturalHeight = 400;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(_: string) {
        queueMicrotask(() => this.onload?.());
      }
    }
    const drawn: unknown[][] = [];

    beforeEach(() => {
      drawn.length = 0;
      vi.stubGlobal('Image', WideImage);
      URL.createObjectURL = () => 'blob:x';
      URL.revokeObjectURL = () => {};
    });

    function with_canvas() {
      const ctx = {
        fillRect: () => {},
        drawImage: (...args: unknown[]) => drawn.push(args),
      };
      vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(
        ctx as unknown as CanvasRenderingContext2D,
      );
      vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (
        this: HTMLCanvasElement,
        type?: string,
        quality?: unknown,
      ) {
        return `data:${type};q=${quality};${this.width}x${this.height}`;
      });
    }

    const choose = (type: string) =>
      fireEvent.change(screen.getByTestId('picture-file'), {
        target: { files: [new File(['x'], 'p', { type })] },
      });

    it('crops a wide picture to its centred square at 256 pixels and sends it on save', async () => {
      with_canvas();
      signed_in();
      serve({ 'PATCH /api/account': { body: ann } });
      render(<AccountView />);
      await settle();
      choose('image/PNG');
      await screen.findByAltText('Your picture');
      expect(drawn).toEqual([[expect.any(WideImage), 300, 0, 400, 400, 0, 0, 256, 256]]);
      expect(sent('PATCH', '/api/account')).toHaveLength(0);
      press('Save changes');
      await screen.findByText('Your profile has been saved.');
      expect(sent('PATCH', '/api/account')[0].body).toMatchObject({
        avatar: 'data:image/jpeg;q=0.85;256x256',
      });
    });

    it.each([
      ['a GIF', 'image/gif', 'Choose a PNG, JPEG or WebP image.', true],
      ['a device without drawing', 'image/webp', 'This device cannot process images.', false],
    ])('refuses %s and keeps the picture as it was', async (_, mime, text, canvas) => {
      if (canvas) with_canvas();
      else vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
      signed_in();
      serve();
      render(<AccountView />);
      await settle();
      choose(mime);
      expect((await screen.findByRole('alert')).textContent).toBe(text);
      expect(screen.getByText('AL')).toBeTruthy();
    });
  });
});

describe('account page: password', () => {
  it.each([
    [
      'confirmation differs',
      'old password 1',
      'a new password',
      'a new passwor',
      'The two new passwords do not match.',
    ],
    ['too short', 'old password 1', 'short one', 'short one', 'Use a password of at least 12'],
    [
      'same as the old one',
      'same password 1',
      'same password 1',
      'same password 1',
      'The new password must be different from the old one.',
    ],
  ])(
    'refuses a new password that is %s before any request',
    async (_, current, next, confirm, text) => {
      signed_in();
      serve();
      render(<AccountView />);
      tab('Password');
      type('Current password', current);
      type('New password', next);
      type('Confirm new password', confirm);
      press('Change password');
      expect((await screen.findByRole('alert')).textContent).toMatch(new RegExp('^' + text));
      expect(sent('POST', '/api/account/password')).toHaveLength(0);
    },
  );

  it.each([
    [true, 'Password changed. Your other devices have been signed out.'],
    [false, 'Password changed.'],
  ])('changes it (sign out others: %s) and empties the form', async (others, line) => {
    signed_in();
    serve({ 'POST /api/account/password': { body: { ok: true } } });
    render(<AccountView />);
    tab('Password');
    type('Current password', 'old password 1');
    type('New password', 'a new password');
    type('Confirm new password', 'a new password');
    if (!others) fireEvent.click(screen.getByLabelText('Sign out of my other devices'));
    press('Change password');
    await screen.findByText(line);
    expect(sent('POST', '/api/account/password')[0].body).toEqual({
      current_password: 'old password 1',
      new_password: 'a new password',
      sign_out_other_devices: others,
    });
    expect((screen.getByLabelText(/^Current password/) as HTMLInputElement).value).toBe('');
    expect(
      (screen.getByLabelText('Sign out of my other devices') as HTMLInputElement).checked,
    ).toBe(true);
  });

  it('shows the server’s refusal and clears the success line after 4 s', async () => {
    signed_in();
    let reply: FakeReply = { status: 400, body: { error: 'The current password is wrong.' } };
    serve({ 'POST /api/account/password': () => reply });
    render(<AccountView />);
    tab('Password');
    const fill = () => {
      type('Current password', 'old password 1');
      type('New password', 'a new password');
      type('Confirm new password', 'a new password');
    };
    fill();
    press('Change password');
    expect((await screen.findByRole('alert')).textContent).toBe('The current password is wrong.');
    expect((screen.getByLabelText(/^New password/) as HTMLInputElement).value).toBe(
      'a new password',
    );
    reply = { body: { ok: true } };
    vi.useFakeTimers();
    press('Change password');
    await act(async () => {});
    expect(screen.getByRole('status').textContent).toMatch(/^Password changed/);
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => vi.advanceTimersByTime(4000));
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('account page: devices', () => {
  const list = {
    sessions: [
      { id: 's1', device_name: 'Linux PC', current: true, issued_at: 1765000000, expires_at: 'x' },
      { id: 's2', device_name: '', current: false, issued_at: 1765000000000, expires_at: null },
    ],
  };

  it('lists the sessions with this device marked and unknown times as a dash', async () => {
    signed_in();
    serve({ 'GET /api/account/sessions': { body: list } });
    render(<AccountView />);
    tab('Devices');
    expect(screen.getByText('Loading…')).toBeTruthy();
    const rows = await screen.findAllByRole('row');
    const expected = new Date(1765000000000).toLocaleString('en-GB');
    expect(rows.map((r) => r.textContent)).toEqual([
      'DeviceSigned inExpires',
      'Linux PC This device' + expected + '—',
      'Unnamed device' + expected + '—',
    ]);
  });

  it.each([
    [0, 'No other devices were signed in.'],
    [1, 'Signed out of 1 other device.'],
    [3, 'Signed out of 3 other devices.'],
  ])('signing out of %i other sessions says so and reloads the list', async (n, text) => {
    signed_in();
    serve({
      'GET /api/account/sessions': { body: list },
      'POST /api/account/sessions/revoke-others': { body: { revoked: n } },
    });
    render(<AccountView />);
    tab('Devices');
    await screen.findByText('Linux PC');
    press('Sign out of all other devices');
    await screen.findByText(text);
    await waitFor(() => expect(sent('GET', '/api/account/sessions')).toHaveLength(2));
  });

  it.each<[string, FakeReply, string]>([
    ['a refusal', { status: 500, body: {} }, 'Server error 500'],
    ['an empty answer', { body: {} }, ''],
  ])('after %s the tab shows what it knows', async (_, reply, text) => {
    signed_in();
    serve({ 'GET /api/account/sessions': reply });
    render(<AccountView />);
    tab('Devices');
    if (text) expect((await screen.findByRole('alert')).textContent).toBe(text);
    else await screen.findByText('No active sessions.');
  });
});

describe('account page: two-factor', () => {
  const status = (s: object) => ({
    'GET /api/auth/mfa/status': { body: s },
    'GET /api/auth/mfa/methods': { body: { methods: [{ method: 'email', available: true }] } },
  });

  it.each([
    [false, false, 'Add a second step to your sign-in', []],
    [true, true, 'Company policy requires a second factor.', ['Use emailed codes instead']],
  ])(
    'offers set-up in place when off (required %s, mail %s)',
    async (required, mail, line, more) => {
      signed_in();
      serve({
        'GET /api/auth/mfa/status': { body: { ...serverReply<object>('mfa-status'), required } },
        'GET /api/auth/mfa/methods': {
          body: {
            methods: [
              { method: 'totp', available: true },
              { method: 'email', available: mail },
            ],
          },
        },
      });
      render(<AccountView />);
      tab('Security');
      expect(screen.getByText('Checking…')).toBeTruthy();
      await screen.findByText('Off. This account signs in with a password only.');
      expect(screen.getByText('Not set')).toBeTruthy();
      expect(screen.getByText(new RegExp(line))).toBeTruthy();
      expect(screen.queryByText(required ? /Add a second step/ : /Company policy/)).toBeNull();
      await settle();
      const offered = screen
        .getAllByRole('button')
        .map((b) => b.textContent)
        .filter((t) => /Set up|emailed/.test(t ?? ''));
      expect(offered).toEqual(['Set up authenticator app', ...more]);
    },
  );

  it('turns it on in place: the QR code, a first code, the recovery codes, the same session', async () => {
    signed_in();
    let enabled = false;
    serve({
      'GET /api/auth/mfa/status': () => ({
        body: enabled ? serverReply('mfa-status-on') : serverReply('mfa-status'),
      }),
      'GET /api/auth/mfa/methods': { body: serverReply('mfa-methods') },
      'POST /api/auth/mfa/enrol/begin': { body: serverReply('mfa-enrol-begin') },
      'POST /api/auth/mfa/enrol/start': { body: serverReply('mfa-enrol-start') },
      'POST /api/auth/mfa/enrol/confirm': () => {
        enabled = true;
        return { body: serverReply('mfa-enrol-confirm') };
      },
    });
    render(<AccountView />);
    tab('Security');
    await screen.findByText('Off. This account signs in with a password only.');
    press('Set up authenticator app');
    await screen.findByRole('heading', { name: 'Scan this with your authenticator' });
    expect(screen.getByRole('img', { name: 'QR code' })).toBeTruthy();
    const challenge = serverReply('mfa-enrol-begin').challenge;
    expect(sent('POST', '/api/auth/mfa/enrol/start')[0].body).toEqual({
      challenge,
      method: 'totp',
      destination: '',
    });
    type('Six-digit code', '123 456');
    press('Confirm');
    await screen.findByRole('heading', { name: 'Save your recovery codes' });
    expect(sent('POST', '/api/auth/mfa/enrol/confirm')[0]).toMatchObject({
      body: { challenge, code: '123456' },
      headers: { Authorization: 'Bearer tok' },
    });
    const codes = screen.getByRole('list', { name: 'Recovery codes' });
    expect(codes.querySelectorAll('li')).toHaveLength(
      serverReply('mfa-enrol-confirm').recovery_codes.length,
    );
    fireEvent.click(screen.getByLabelText('I have stored these somewhere safe'));
    press('Continue');
    await screen.findByText(/^On — authenticator app\. 10 recovery code\(s\) left\.$/);
    expect(
      screen.getByText('Two-factor sign-in is on. Your next sign-in asks for a code.'),
    ).toBeTruthy();
    // Nobody was signed out.
    expect(sent('POST', '/api/auth/logout')).toEqual([]);
    expect(localStorage.getItem('velora.server.token')).toBe('tok');
  });

  it('enables its buttons only from six characters, makes new codes and turns it off', async () => {
    signed_in();
    let enabled = true;
    serve({
      ...status({ enabled: true, method: 'totp', recovery_remaining: 7, required: false }),
      'GET /api/auth/mfa/status': () => ({
        body: { enabled, method: 'totp', recovery_remaining: 7 },
      }),
      'POST /api/auth/mfa/recovery': { body: { recovery_codes: ['aaaa-1111', 'bbbb-2222'] } },
      'POST /api/auth/mfa/disable': () => {
        enabled = false;
        return { body: { ok: true } };
      },
    });
    render(<AccountView />);
    tab('Security');
    await screen.findByText('On — authenticator app. 7 recovery code(s) left.');
    const buttons = () =>
      ['New recovery codes', 'Turn off'].map(
        (name) => (screen.getByRole('button', { name }) as HTMLButtonElement).disabled,
      );
    type('Current code', ' 12345 ');
    expect(buttons()).toEqual([true, true]);
    type('Current code', ' 123456 ');
    expect(buttons()).toEqual([false, false]);
    press('New recovery codes');
    await screen.findByText('Save these now — they are shown once.');
    expect(screen.getByText(/aaaa-1111\s+bbbb-2222/)).toBeTruthy();
    expect(sent('POST', '/api/auth/mfa/recovery')[0].body).toEqual({ code: '123456' });
    expect((screen.getByLabelText('Current code') as HTMLInputElement).value).toBe('');
    type('Current code', '654321');
    press('Turn off');
    await screen.findByText('Authenticator app turned off.');
    await screen.findByText('Off. This account signs in with a password only.');
  });

  it('shows a refusal inside the tab', async () => {
    signed_in();
    serve({
      ...status({ enabled: true, method: 'email', recovery_remaining: 1, required: true }),
      'POST /api/auth/mfa/disable': {
        status: 403,
        body: { error: 'Your company requires a second factor.' },
      },
    });
    render(<AccountView />);
    tab('Security');
    await screen.findByText('On — email. 1 recovery code(s) left.');
    expect(
      screen.getByText('Turning it off is refused while company policy requires a second factor.'),
    ).toBeTruthy();
    type('Current code', '123456');
    press('Turn off');
    expect((await screen.findByRole('alert')).textContent).toBe(
      '✗ Your company requires a second factor.',
    );
  });
});
