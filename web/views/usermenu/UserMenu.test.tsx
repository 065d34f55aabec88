// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { install_fake_fetch } from '../../team-server/tests/fakeFetch';
import { UserMenu } from './UserMenu';

const ann = {
  id: 'u1',
  email: 'ann@example.test',
  name: 'Ann Lee',
  role: 'editor',
  is_admin: false,
  avatar: null,
};

function signIn(user: object): void {
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.user', JSON.stringify(user));
  install_fake_fetch(() => ({ body: user }));
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// Renders and lets the refresh of the signed-in user land.
async function renderMenu() {
  render(<UserMenu />);
  await act(() => new Promise((r) => setTimeout(r, 0)));
}

const button = () => screen.getByRole('button', { expanded: false });
const openMenu = () => fireEvent.click(screen.getByRole('button', { expanded: false }));
const entries = () => screen.getAllByRole('menuitem').map((m) => m.textContent);

describe('signed out', () => {
  it('offers sign-in in the Team server modal, and settings', async () => {
    const settings = vi.fn();
    window.addEventListener('velora:open-settings', settings);
    render(<UserMenu />);
    expect(button().title).toBe('My account');
    openMenu();
    expect(screen.getByText('Not signed in')).toBeTruthy();
    expect(entries()).toEqual(['Sign inCompany account, or an admin setup code', 'Settings']);
    fireEvent.click(screen.getByText('Settings'));
    expect(settings).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('menu')).toBeNull();
    openMenu();
    fireEvent.click(screen.getByText('Sign in'));
    expect(screen.getByRole('dialog', { name: 'Team server' })).toBeTruthy();
    expect(await screen.findByText('Working locally')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    window.removeEventListener('velora:open-settings', settings);
  });
});

describe('signed in', () => {
  it.each([
    ['an editor', {}, ''],
    ['an administrator by flag', { is_admin: true }, ' · Admin'],
    ['an owner by role', { role: 'owner' }, ' · Owner'],
    ['an admin by role', { role: 'admin' }, ' · Admin'],
  ])('shows %s the right entries', async (_n, extra, mark) => {
    const admin = mark !== '';
    signIn({ ...ann, ...extra });
    await renderMenu();
    expect(button().title).toBe('Signed in as Ann Lee');
    expect(button().textContent).toBe('ALAnn');
    openMenu();
    const expected = ['My profile', 'Settings', 'Team server', 'Sign out'];
    if (admin) expected.splice(2, 0, 'Team administration');
    expect(entries()).toEqual(expected);
    expect(screen.getByText('ann@example.test' + mark)).toBeTruthy();
    expect(screen.getByText('My profile').closest('button')!.title).toBe(
      'Name, job title, picture, password and devices',
    );
  });

  it('names a user without a name by the e-mail, and follows a profile change', async () => {
    signIn({ ...ann, name: '', email: 'bob@example.test' });
    await renderMenu();
    expect(button().textContent).toBe('BObob@example.test');
    act(() => {
      window.dispatchEvent(
        new CustomEvent('velora:profile-changed', { detail: { ...ann, name: 'Robert Moss' } }),
      );
    });
    await waitFor(() => expect(button().title).toBe('Signed in as Robert Moss'));
    expect(button().textContent).toBe('RMRobert');
  });

  it('applies a theme from its swatch and closes on Escape', async () => {
    signIn(ann);
    await renderMenu();
    openMenu();
    expect(screen.getAllByRole('button', { pressed: false }).length).toBeGreaterThan(9);
    fireEvent.click(screen.getByRole('button', { name: 'Sand' }));
    expect(useBoard.getState().theme).toBe('sand');
    expect(screen.getByText('Theme · Sand')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
