// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_reachability } from '../../team-server/reachability';
import { install_fake_fetch, type FakeRequest } from '../../team-server/tests/fakeFetch';
import { DialogHost, useDialogQueue } from '../../ui/Dialog';
import { AdminView, TabGuard } from './AdminView';

let calls: FakeRequest[] = [];
const people = [
  { id: 'o', name: 'Olive Owner', email: 'o@x.test', role: 'owner', status: 'active' },
  { id: 'a', name: 'Adam Admin', email: 'a@x.test', role: 'admin', status: 'active' },
  { id: 'a2', name: 'Ada Admin', email: 'a2@x.test', role: 'admin', status: 'active' },
  { id: 'e', name: 'Eve Editor', email: 'e@x.test', role: 'editor', status: 'active' },
  { id: 'p', name: 'Pat Pending', email: 'p@x.test', role: 'editor', status: 'pending' },
];

function serve(company: object = { signup_mode: 'approval', signup_domains: 'x.test' }) {
  calls = install_fake_fetch((req) => {
    if (req.path === '/api/users') return { body: { users: people } };
    if (req.path === '/api/admin/banned-emails') return { body: { banned: [] } };
    if (req.path === '/api/company') return { body: company };
    return { body: { ok: true } };
  });
}
function signed_in(u: object) {
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.user', JSON.stringify(u));
}
const settle = () => act(async () => {});
const row = (email: string) => document.querySelector(`tr[data-person="${email}"]`) as HTMLElement;
const buttons = (el: HTMLElement) =>
  within(el)
    .queryAllByRole('button')
    .map((b) => b.textContent);

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('team administration page', () => {
  it.each([
    [null, 'Not connected to a team server'],
    [{ id: 'e', email: 'e@x.test', role: 'editor' }, 'Administrator access required'],
  ])('is gated for %j', (user, card) => {
    serve();
    if (user) signed_in(user);
    render(<AdminView />);
    expect(screen.getByText(card)).toBeTruthy();
    expect(screen.queryAllByRole('tab')).toHaveLength(0);
  });

  it('shows the twelve tabs and opens on People for an administrator', async () => {
    serve();
    signed_in({ id: 'a', email: 'a@x.test', role: 'admin' });
    render(<AdminView />);
    await settle();
    const tabs = screen.getAllByRole('tab');
    expect(tabs).toHaveLength(12);
    expect(tabs[1].getAttribute('aria-selected')).toBe('true');
    expect(tabs[1].textContent).toBe('People');
  });

  it('offers the only active owner nothing but Export, and an admin no owner role or removal of admins', async () => {
    serve();
    signed_in({ id: 'a', email: 'a@x.test', role: 'admin' });
    render(<AdminView />);
    await settle();
    expect(buttons(row('o@x.test'))).toEqual(['Export']);
    expect(within(row('o@x.test')).queryByRole('combobox')).toBeNull();
    expect(buttons(row('a2@x.test'))).not.toContain('Remove…');
    expect(buttons(row('e@x.test'))).toContain('Remove…');
    const roles = within(row('e@x.test')).getByRole('combobox') as HTMLSelectElement;
    expect([...roles.options].map((o) => o.value)).not.toContain('owner');
    // Approving sends the chosen role.
    fireEvent.click(screen.getByRole('button', { name: 'Approve' }));
    await settle();
    const approve = calls.find((c) => c.path === '/api/users/p/approve');
    expect(approve?.body).toEqual({ role: 'editor' });
  });

  it.each([
    ['Cancel', 0],
    ['Suspend', 1],
  ])('asks before suspending someone; %s sends %i change', async (answer, sent) => {
    serve();
    useDialogQueue.setState({ queue: [] });
    signed_in({ id: 'o', email: 'o@x.test', role: 'owner' });
    render(
      <>
        <AdminView />
        <DialogHost />
      </>,
    );
    await settle();
    fireEvent.click(within(row('e@x.test')).getByRole('button', { name: 'Suspend' }));
    await settle();
    const ask = screen.getByText('Suspend Eve Editor?').closest('.dlg') as HTMLElement;
    expect(ask.textContent).toContain('Suspend Eve Editor?');
    expect(ask.textContent).toContain('cannot sign in until you reactivate them');
    fireEvent.click(within(ask).getByRole('button', { name: answer }));
    await settle();
    const patches = calls.filter((c) => c.method === 'PATCH' && c.path === '/api/users/e');
    expect(patches.map((c) => c.body)).toEqual(sent ? [{ status: 'suspended' }] : []);
  });

  it('tells the admin that a new person chooses a password of their own at first sign-in', async () => {
    serve();
    signed_in({ id: 'o', email: 'o@x.test', role: 'owner' });
    render(<AdminView />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Add person' }));
    expect(screen.getByText(/choose a password of their own at their first sign-in/)).toBeTruthy();
    expect(screen.queryByText(/from Settings/)).toBeNull();
  });

  it('saves the allowed domains on leaving only when changed, and an emptied field as ""', async () => {
    serve();
    signed_in({ id: 'o', email: 'o@x.test', role: 'owner' });
    render(<AdminView />);
    await settle();
    fireEvent.click(screen.getByRole('tab', { name: 'Access & sign-up' }));
    await settle();
    const field = screen.getByLabelText('Allowed domains');
    fireEvent.blur(field);
    await settle();
    expect(calls.filter((c) => c.method === 'PATCH')).toHaveLength(0);
    fireEvent.change(field, { target: { value: '' } });
    fireEvent.blur(field);
    await settle();
    const patches = calls.filter((c) => c.method === 'PATCH');
    expect(patches.map((c) => c.body)).toEqual([{ signup_domains: '' }]);
  });

  it('keeps a tab that fails to draw inside its guard and logs it', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const Broken = () => {
      throw new Error('bad shape');
    };
    render(
      <TabGuard label="People">
        <Broken />
      </TabGuard>,
    );
    expect(screen.getByText('People could not be displayed')).toBeTruthy();
    expect(screen.getByText('bad shape')).toBeTruthy();
    expect(log.mock.calls.some((c) => c[0] === '[panel:People]')).toBe(true);
  });
});
