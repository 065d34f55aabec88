// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_reachability } from '../../team-server/reachability';
import {
  install_fake_fetch,
  type FakeRequest,
  type FakeReply,
} from '../../team-server/tests/fakeFetch';
import { useDialogQueue } from '../../ui/Dialog';
import { serverReply } from '../../tests/replies';
import { SignInSecurityTab } from './SignInSecurityTab';

let calls: FakeRequest[] = [];
const setError = vi.fn();
const email = (over: object) => ({
  email: {
    configured: true,
    source: 'settings',
    host: 'smtp.x.test',
    port: 587,
    security: 'starttls',
    user: 'mailer',
    from: 'codes@x.test',
    has_password: true,
    ...over,
  },
});

function serve(delivery: object, other: (req: FakeRequest) => FakeReply | null = () => null) {
  calls = install_fake_fetch((req) => other(req) ?? { body: delivery });
}
const settle = () => act(async () => {});
async function show() {
  render(
    <SignInSecurityTab
      me={{ id: 'a', email: 'a@x.test', role: 'admin' } as never}
      setError={setError}
      setBusy={() => {}}
    />,
  );
  await settle();
}
const button = (name: string) => screen.queryByRole('button', { name }) as HTMLButtonElement | null;

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.user', JSON.stringify({ id: 'a', role: 'admin' }));
  reset_reachability();
  setError.mockReset();
});
afterEach(() => {
  useDialogQueue.setState({ queue: [] });
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('sign-in security tab', () => {
  it.each([
    ['settings', true, 'available', true],
    ['environment', true, 'available (set on the server by environment variables)', false],
    ['', false, 'not set up', false],
  ])('with e-mail from %j: status and Remove', async (source, configured, status, removable) => {
    serve(email({ source, configured }));
    await show();
    expect(screen.getByText(/Email codes:/).textContent).toBe(
      'Authenticator app: available · Email codes: ' + status,
    );
    expect(button('Remove') !== null).toBe(removable);
    expect(button('Send me a test email')?.disabled).toBe(!configured);
  });

  it('saves the six fields with the port as a number, then empties the password', async () => {
    serve(email({ has_password: false }), (req) =>
      req.method === 'PUT' ? { body: email({ has_password: true }) } : null,
    );
    await show();
    fireEvent.change(screen.getByLabelText('Port'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'app-password' } });
    fireEvent.click(button('Save email settings')!);
    await settle();
    expect(calls.find((c) => c.method === 'PUT')?.body).toEqual({
      smtp_host: 'smtp.x.test',
      smtp_port: 587,
      smtp_security: 'starttls',
      smtp_user: 'mailer',
      smtp_from: 'codes@x.test',
      smtp_pass: 'app-password',
    });
    const password = screen.getByLabelText('Password') as HTMLInputElement;
    expect(password.value).toBe('');
    expect(password.placeholder).toBe('Saved — leave blank to keep');
    expect(screen.getByRole('status').textContent).toBe('Email settings saved.');
  });

  it.each([
    [{ ok: true, sent_to: 'a@x.test' }, 'Test code sent to a@x.test. Check it arrived.', null],
    [{ ok: false, error: 'connection refused' }, null, 'The test failed: connection refused'],
    [{ ok: false }, null, 'The test failed: unknown error'],
  ])('reports the test mail %j', async (reply, done, error) => {
    serve(email({}), (req) => (req.method === 'POST' ? { body: reply } : null));
    await show();
    fireEvent.click(button('Send me a test email')!);
    await settle();
    expect(calls.find((c) => c.method === 'POST')?.body).toEqual({
      method: 'email',
      destination: '',
    });
    if (done) expect(screen.getByRole('status').textContent).toBe(done);
    if (error) expect(setError).toHaveBeenCalledWith(error);
  });

  it('clears the last failure when the next attempt works', async () => {
    const replies = [
      { ok: false, error: 'connection refused' },
      { ok: true, sent_to: 'a@x.test' },
    ];
    serve(email({}), (req) => (req.method === 'POST' ? { body: replies.shift() } : null));
    await show();
    fireEvent.click(button('Send me a test email')!);
    await settle();
    expect(setError).toHaveBeenLastCalledWith('The test failed: connection refused');
    fireEvent.click(button('Send me a test email')!);
    await settle();
    expect(setError).toHaveBeenLastCalledWith('');
    expect(screen.getByRole('status').textContent).toBe(
      'Test code sent to a@x.test. Check it arrived.',
    );
  });

  it('removes the saved settings after confirming, then reloads them', async () => {
    serve(email({}));
    await show();
    fireEvent.click(button('Remove')!);
    await settle();
    const ask = useDialogQueue.getState().queue[0];
    expect(ask.kind === 'confirm' && ask.title).toBe(
      'Remove the email settings? People using this method will need another way to sign in.',
    );
    await act(async () => (ask as { resolve: (v: boolean) => void }).resolve(true));
    await settle();
    expect(calls.slice(-2).map((c) => [c.method, c.body])).toEqual([
      ['PUT', { clear_email: true }],
      ['GET', undefined],
    ]);
  });

  it('requires a second step for everyone, and lifts it again', async () => {
    let company = serverReply('company');
    serve(email({}), (req) => {
      if (req.path !== '/api/company') return null;
      if (req.method === 'PATCH') company = { ...company, ...(req.body as object) };
      return { body: company };
    });
    await show();
    const box = screen.getByLabelText(/Require a second step for everyone/) as HTMLInputElement;
    expect(box.checked).toBe(false);
    fireEvent.click(box);
    await settle();
    expect(calls.filter((c) => c.method === 'PATCH').map((c) => [c.path, c.body])).toEqual([
      ['/api/company', { mfa_required: true }],
    ]);
    expect(box.checked).toBe(true);
    expect(screen.getByRole('status').textContent).toMatch(/^Everyone must now use a second step/);
    fireEvent.click(box);
    await settle();
    expect(box.checked).toBe(false);
    expect(screen.getByRole('status').textContent).toBe(
      'A second step is now each person’s own choice.',
    );
  });
});
