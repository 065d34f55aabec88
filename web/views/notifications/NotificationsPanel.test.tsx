// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { POLICY_KEY, reload_policy_cache } from '../../team-server/policy';
import { reset_reachability } from '../../team-server/reachability';
import { USER_KEY } from '../../team-server/serverUser';
import { FakeEventSource, serve_chat, sign_in_as } from '../../team-server/chat/testing/chatFakes';
import type { FakeRequest } from '../../team-server/tests/fakeFetch';
import { serverReply } from '../../tests/replies';
import { CLOSE_DOCK_EVENT } from '../chatdock/dockState';
import { NotificationsPanel } from './NotificationsPanel';

const message = (id: string, author: string, mentions: string[]) => ({
  type: 'message',
  message: {
    id,
    seq: 1,
    channel_id: 'g1',
    author_id: author,
    author_name: author,
    body: 'note ' + id,
    created_at: Date.now(),
    mention_all: false,
    mentions: mentions.map((m) => ({ id: m, name: m })),
  },
});

let asked: FakeRequest[] = [];
const loads = () => asked.filter((r) => r.path === '/api/comments/mentions').length;

beforeEach(() => {
  localStorage.clear();
  localStorage.removeItem(POLICY_KEY);
  reload_policy_cache();
  reset_reachability();
  FakeEventSource.all = [];
  vi.stubGlobal('EventSource', FakeEventSource);
  sign_in_as('me', 'Mia Me');
  asked = serve_chat({
    'GET /api/chat/mentions': { body: { mentions: [], unread: 0 } },
    'GET /api/comments/mentions': { body: { mentions: [], unread: 0 } },
    'GET /api/notifications': { body: { items: [], unread: 0 } },
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// Sends `quiet` (which must not load the lists), then `loud` (which must): one load follows,
// where a load for the first as well would make two.
async function expectOneLoad(quiet: object, loud: object) {
  const before = loads();
  act(() => {
    FakeEventSource.send('message', quiet);
    FakeEventSource.send('message', loud);
  });
  await waitFor(() => expect(loads()).toBe(before + 1));
  await act(async () => {});
  expect(loads()).toBe(before + 1);
}

describe('the bell and chat messages', () => {
  it('loads its lists for a message that may name the signed-in user, and follows another sign-in', async () => {
    render(<NotificationsPanel />);
    await waitFor(() => expect(loads()).toBe(1));
    await waitFor(() => expect(FakeEventSource.all.length).toBeGreaterThan(0));

    const cases: [string, object, object][] = [
      ['names someone else', message('a', 'ann', ['kim']), message('b', 'ann', ['me'])],
      ['is the user own', message('c', 'me', ['me']), message('d', 'ann', ['me', 'kim'])],
    ];
    for (const [, quiet, loud] of cases) await expectOneLoad(quiet, loud);

    // Another window signs in as Kim: her mentions count now, Mia's no longer.
    sign_in_as('kim', 'Kim Ko');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: USER_KEY }));
    });
    const before = loads();
    act(() => FakeEventSource.send('message', message('e', 'ann', ['kim'])));
    await waitFor(() => expect(loads()).toBe(before + 1));
    await expectOneLoad(message('f', 'ann', ['me']), message('g', 'ann', ['kim']));
  });

  it('asks the chat dock to make way as its list opens, not as it closes', async () => {
    const asks = vi.fn();
    window.addEventListener(CLOSE_DOCK_EVENT, asks);
    render(<NotificationsPanel />);
    const bell = await screen.findByRole('button', { name: /^Notifications/ });
    fireEvent.click(bell);
    expect(asks).toHaveBeenCalledTimes(1);
    fireEvent.click(bell);
    expect(asks).toHaveBeenCalledTimes(1);
    window.removeEventListener(CLOSE_DOCK_EVENT, asks);
  });

  it('hides the badge while Do not disturb is on, keeps the items, and remembers the choice', async () => {
    asked = serve_chat({
      'GET /api/chat/mentions': { body: { mentions: [], unread: 0 } },
      'GET /api/comments/mentions': { body: { mentions: [], unread: 0 } },
      'GET /api/notifications': {
        body: {
          items: [
            { id: 'n1', kind: 'note', title: 'Backup done', body: '', created_at: Date.now() },
          ],
          unread: 1,
        },
      },
    });
    render(<NotificationsPanel />);
    const bell = await screen.findByRole('button', { name: 'Notifications — 1 unread' });
    await waitFor(() => expect(bell.querySelector('.ntf-badge')?.textContent).toBe('1'));
    fireEvent.click(bell);
    fireEvent.click(screen.getByRole('checkbox', { name: /Do not disturb/ }));
    expect(bell.querySelector('.ntf-badge')).toBeNull();
    expect(screen.getByText('Badge hidden — items still collect here.')).toBeTruthy();
    expect(screen.getByText('Backup done')).toBeTruthy();
    expect(localStorage.getItem('velora.notify.dnd')).toBe('1');
    cleanup();
    render(<NotificationsPanel />);
    const again = await screen.findByRole('button', { name: 'Notifications — 1 unread' });
    await act(async () => {});
    expect(again.querySelector('.ntf-badge')).toBeNull();
  });

  it('pings nothing for what a source already held when it first answers after failing', async () => {
    // The server's own list: a connection request and a task, both unread and both old news.
    const recorded = serverReply('notifications');
    let down = true;
    let items = recorded.items;
    serve_chat({
      'GET /api/chat/mentions': { body: { mentions: [], unread: 0 } },
      'GET /api/comments/mentions': { body: { mentions: [], unread: 0 } },
      'GET /api/notifications': () =>
        down ? { fail: 'Failed to fetch' } : { body: { items, unread: items.length } },
    });
    const ping = () => document.querySelector('.ntf-ping')?.textContent ?? null;
    render(<NotificationsPanel />);
    await screen.findByRole('button', { name: 'Notifications' });
    await act(async () => {});

    // The link returns: the old request shows in the list but raises no ping.
    down = false;
    act(() => void window.dispatchEvent(new Event('online')));
    await screen.findByRole('button', { name: 'Notifications — 2 unread' });
    await act(async () => {});
    expect(ping()).toBeNull();

    // Something that arrives from then on is news.
    items = [
      { ...recorded.items[1], id: 'n-new', title: 'Bo Brown wants to connect with you' },
      ...recorded.items,
    ];
    act(() => void window.dispatchEvent(new Event('online')));
    await waitFor(() => expect(ping()).toContain('Bo Brown wants to connect with you'));
  });
});
