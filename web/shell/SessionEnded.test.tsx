// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_reachability } from '../team-server/reachability';
import { server_request } from '../team-server/serverRequest';
import { install_fake_fetch } from '../team-server/tests/fakeFetch';
import { SESSION_ENDED_TITLE, SessionEnded } from './SessionEnded';

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  install_fake_fetch(() => ({
    status: 401,
    body: { error: 'Your session has ended. Please sign in again.' },
  }));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('a session ended under an open page', () => {
  it('is said over the whole window, with the way back to sign-in', async () => {
    localStorage.setItem('velora.server.token', 'tok');
    localStorage.setItem('velora.server.user', JSON.stringify({ id: 'e', email: 'e@x.test' }));
    const signIn = vi.fn();
    render(<SessionEnded onSignIn={signIn} />);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    await act(() => server_request('GET', '/api/boards').catch(() => undefined));
    const alert = screen.getByRole('alertdialog', { name: SESSION_ENDED_TITLE });
    expect(alert.textContent).toContain('suspended');
    expect(localStorage.getItem('velora.server.token')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Go to sign-in' }));
    expect(signIn).toHaveBeenCalledTimes(1);
  });

  it('says nothing for a refused sign-in, where no session was held', async () => {
    render(<SessionEnded />);
    await act(() => server_request('GET', '/api/boards', undefined, false).catch(() => undefined));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
