// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { POLICY_KEY, reload_policy_cache } from '../../team-server/policy';
import { reset_reachability } from '../../team-server/reachability';
import { FakeEventSource, serve_chat, sign_in_as } from '../../team-server/chat/testing/chatFakes';
import { show_on_page } from '../chat/chatShell';
import { ChatDock } from './ChatDock';
import { CLOSE_DOCK_EVENT } from './dockState';

const dm = { id: 'd1', name: 'Ann Lee', kind: 'dm', unread: 2, joined: true, dm_user_id: 'ann' };
const grp = { id: 'g1', name: 'Site leads', kind: 'group', unread: 1, joined: true };
const message = (id: string, extra = {}) => ({
  type: 'message',
  message: {
    id,
    seq: 1,
    channel_id: 'd1',
    author_id: 'ann',
    author_name: 'Ann Lee',
    body: 'note ' + id,
    created_at: Date.now(),
    ...extra,
  },
});
const toasts = () => [...document.querySelectorAll('.dock-toast-text')].map((e) => e.textContent);
const settle = () => act(async () => {});

function set_policy(policy: object | null) {
  if (policy) localStorage.setItem(POLICY_KEY, JSON.stringify(policy));
  else localStorage.removeItem(POLICY_KEY);
  reload_policy_cache();
}

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  FakeEventSource.all = [];
  vi.stubGlobal('EventSource', FakeEventSource);
  sign_in_as('me', 'Mia Me');
  set_policy(null);
  serve_chat({
    'GET /api/chat/channels': { body: { channels: [dm, grp], discoverable: [], me: 'me' } },
  });
  useBoard.setState({ view: 'table' });
  window.innerWidth = 1200;
  window.innerHeight = 800;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('chat dock', () => {
  it('shows the unread total; the tabs count their own', async () => {
    render(<ChatDock />);
    await settle();
    const button = screen.getByTitle('Messages — 3 unread');
    expect(button.textContent).toContain('3');
    fireEvent.click(button);
    await settle();
    expect(screen.getByRole('tab', { name: /^Chats\s*2$/ })).toBeTruthy();
    expect(screen.getByRole('tab', { name: /^Groups\s*1$/ })).toBeTruthy();
  });

  it('brings a stored position outside a smaller window back 16 px from the edges', async () => {
    localStorage.setItem('velora.chatdock.pos', JSON.stringify({ x: 3000, y: 2000 }));
    render(<ChatDock />);
    await settle();
    const style = (screen.getByTitle(/^Messages/) as HTMLElement).style;
    expect([style.left, style.top]).toEqual([1200 - 54 - 16 + 'px', 800 - 54 - 16 + 'px']);
  });

  it('keeps room below the page content for the button, none on the chat page or without it', async () => {
    const room = () => document.documentElement.style.getPropertyValue('--dock-room');
    const view = render(<ChatDock />);
    await settle();
    // From the button's top (800 - 54 - 22) to the window's bottom, and a 12 px gap.
    expect(room()).toBe(54 + 22 + 12 + 'px');
    act(() => useBoard.setState({ view: 'chat' }));
    expect(room()).toBe('0px');
    act(() => useBoard.setState({ view: 'table' }));
    // Moved up to the window's top half, no room at the bottom clears it.
    fireEvent.keyDown(screen.getByTitle(/^Messages/), { key: 'ArrowUp', shiftKey: true });
    for (let i = 0; i < 12; i++) {
      fireEvent.keyDown(screen.getByTitle(/^Messages/), { key: 'ArrowUp', shiftKey: true });
    }
    expect(room()).toBe('0px');
    view.unmount();
    expect(room()).toBe('');
  });

  it('arrow keys move the button and store where it went', async () => {
    render(<ChatDock />);
    await settle();
    const button = screen.getByTitle(/^Messages/);
    fireEvent.keyDown(button, { key: 'ArrowLeft', shiftKey: true });
    expect(JSON.parse(localStorage.getItem('velora.chatdock.pos')!)).toEqual({
      x: 1124 - 40,
      y: 724,
    });
  });

  it('keeps three toasts, drops each after 5 s, and raises none for own or system messages', async () => {
    vi.useFakeTimers();
    render(<ChatDock />);
    await settle();
    act(() => {
      FakeEventSource.send('message', message('own', { author_id: 'me' }));
      FakeEventSource.send('message', message('sys', { kind: 'system' }));
    });
    expect(toasts()).toEqual([]);
    for (const id of ['a', 'b', 'c']) {
      act(() => FakeEventSource.send('message', message(id)));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1000);
      });
    }
    act(() => FakeEventSource.send('message', message('d')));
    expect(toasts()).toEqual(['note b', 'note c', 'note d']);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    expect(toasts()).toEqual(['note c', 'note d']);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect(toasts()).toEqual([]);
  });

  it('raises no toast on the chat page for the conversation it shows', async () => {
    useBoard.setState({ view: 'chat' });
    show_on_page('d1');
    render(<ChatDock />);
    await settle();
    act(() => FakeEventSource.send('message', message('x')));
    act(() => FakeEventSource.send('message', message('y', { channel_id: 'g1' })));
    expect(toasts()).toEqual(['note y']);
    show_on_page(null);
  });

  it.each([
    ['another page opens', () => useBoard.setState({ view: 'home' })],
    ["the bell's list opens", () => window.dispatchEvent(new CustomEvent(CLOSE_DOCK_EVENT))],
  ])('closes its panel when %s, and says to pick a conversation while none is', async (_, act_) => {
    render(<ChatDock />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: /^Messages/ }));
    expect(screen.getByRole('dialog', { name: 'Messages' })).toBeTruthy();
    expect(screen.getByText('Pick a conversation')).toBeTruthy();
    act(act_);
    await settle();
    expect(screen.queryByRole('dialog', { name: 'Messages' })).toBeNull();
  });

  it('on the chat page the button is hidden while toasts still show', async () => {
    useBoard.setState({ view: 'chat' });
    render(<ChatDock />);
    await settle();
    expect(screen.queryByTitle(/^Messages/)).toBeNull();
    act(() => FakeEventSource.send('message', message('x')));
    expect(toasts()).toEqual(['note x']);
  });

  it('a toast opens its conversation in the panel', async () => {
    serve_chat({
      'GET /api/chat/channels': { body: { channels: [dm, grp], discoverable: [], me: 'me' } },
      'GET /api/chat/channels/d1/messages': { body: { messages: [message('x').message] } },
      'GET /api/chat/channels/d1/members': { body: { members: [] } },
    });
    localStorage.setItem('velora.chatdock.tab', 'groups');
    render(<ChatDock />);
    await settle();
    act(() => FakeEventSource.send('message', message('x')));
    fireEvent.click(screen.getByText('note x'));
    expect(await screen.findByPlaceholderText('Message Ann Lee')).toBeTruthy();
    expect(screen.getByRole('tab', { name: /^Chats/ }).getAttribute('aria-selected')).toBe('true');
    expect(localStorage.getItem('velora.chatdock.last')).toBe('d1');
    expect(toasts()).toEqual([]);
  });

  it('a toast of a group not yet listed opens it in the groups tab once it is', async () => {
    let listed: object[] = [dm];
    serve_chat({
      'GET /api/chat/channels': () => ({
        body: { channels: listed, discoverable: [], me: 'me' },
      }),
      'GET /api/chat/channels/g1/messages': {
        body: { messages: [message('y', { channel_id: 'g1' }).message] },
      },
      'GET /api/chat/channels/g1/members': { body: { members: [] } },
    });
    localStorage.setItem('velora.chatdock.tab', 'chats');
    render(<ChatDock />);
    await settle();
    act(() => FakeEventSource.send('message', message('y', { channel_id: 'g1' })));
    fireEvent.click(screen.getByText('note y'));
    listed = [dm, grp];
    expect(await screen.findByPlaceholderText('Message Site leads')).toBeTruthy();
    expect(screen.getByRole('tab', { name: /^Groups/ }).getAttribute('aria-selected')).toBe('true');
  });

  it('offers people to mention in an open conversation, and sends who is named', async () => {
    const calls = serve_chat({
      'GET /api/chat/channels': { body: { channels: [dm, grp], discoverable: [], me: 'me' } },
      'GET /api/chat/channels/g1/messages': { body: { messages: [] } },
      'GET /api/chat/channels/g1/members': { body: { members: [] } },
      'GET /api/chat/directory': {
        body: {
          users: [{ id: 'bruno', name: 'Bruno Rossi', email: 'b@x.test', presence: 'online' }],
        },
      },
    });
    localStorage.setItem('velora.chatdock.tab', 'groups');
    render(<ChatDock />);
    await settle();
    fireEvent.click(screen.getByRole('button', { name: /^Messages/ }));
    fireEvent.click(await screen.findByText('Site leads'));
    const field = (await screen.findByPlaceholderText('Message Site leads')) as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: 'see @bru' } });
    await screen.findByRole('option', { name: /Bruno Rossi/ });
    fireEvent.keyDown(field, { key: 'Tab' });
    expect(field.value).toBe('see @Bruno Rossi ');
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    const post = calls.find(
      (c) => c.method === 'POST' && c.path === '/api/chat/channels/g1/messages',
    );
    expect(post?.body).toMatchObject({
      body: 'see @Bruno Rossi',
      mentions: ['bruno'],
      mention_all: false,
    });
  });

  it('disappears when the policy turns chat off, and comes back when it is on', async () => {
    render(<ChatDock />);
    await settle();
    expect(screen.getByTitle(/^Messages/)).toBeTruthy();
    act(() => {
      set_policy({ chat_enabled: false });
      window.dispatchEvent(new CustomEvent('velora:policy-changed'));
    });
    expect(screen.queryByTitle(/^Messages/)).toBeNull();
    act(() => {
      set_policy({ chat_enabled: true });
      window.dispatchEvent(new CustomEvent('velora:policy-changed'));
    });
    await settle();
    expect(screen.getByTitle(/^Messages/)).toBeTruthy();
  });
});
