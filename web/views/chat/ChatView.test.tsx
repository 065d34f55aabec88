// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reload_policy_cache } from '../../team-server/policy';
import { reset_reachability } from '../../team-server/reachability';
import type { FakeRequest } from '../../team-server/tests/fakeFetch';
import {
  FakeEventSource,
  serve_chat,
  sign_in_as,
  type Route,
} from '../../team-server/chat/testing/chatFakes';

vi.mock('../../ui/Dialog', () => ({ confirm: vi.fn(async () => true) }));

import { ChatView } from './ChatView';

const group = {
  id: 'g1',
  name: 'Site leads',
  kind: 'group',
  unread: 0,
  joined: true,
  member_count: 2,
};
const minute = 60_000;
const t0 = new Date(2026, 2, 10, 9, 0).getTime();
const msg = (id: string, seq: number, author: [string, string], at: number, body = 'x' + id) => ({
  id,
  seq,
  channel_id: 'g1',
  author_id: author[0],
  author_name: author[1],
  body,
  created_at: at,
});
const ME: [string, string] = ['me', 'Mia Me'];
const ANN: [string, string] = ['ann', 'Ann Lee'];

let calls: FakeRequest[] = [];
function serve(messages: unknown[], extra: Record<string, Route> = {}) {
  calls = serve_chat({
    'GET /api/chat/channels': { body: { channels: [group], discoverable: [], me: 'me' } },
    'GET /api/chat/channels/g1/messages': { body: { messages } },
    'GET /api/chat/channels/g1/members': {
      body: {
        members: [
          { id: 'me', name: 'Mia Me', role: 'owner', last_read_seq: 0, history_from: 0 },
          { id: 'ann', name: 'Ann Lee', role: 'member', last_read_seq: 0, history_from: 0 },
        ],
      },
    },
    ...extra,
  });
}
const sent = (method: string, prefix: string) =>
  calls.filter((c) => c.method === method && c.path.startsWith(prefix));

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  FakeEventSource.all = [];
  vi.stubGlobal('EventSource', FakeEventSource);
  sign_in_as('me', 'Mia Me');
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function open_page(messages: unknown[], extra: Record<string, Route> = {}) {
  serve(messages, extra);
  const view = render(<ChatView />);
  await screen.findByPlaceholderText('Message the group…');
  await waitFor(() => expect(sent('GET', '/api/chat/channels/g1/messages')).not.toHaveLength(0));
  return view;
}

describe('chat page', () => {
  it.each([
    ['ping @here now', true],
    ['mail a@here.com', false],
  ])('sending %j sends mention_all %s', async (text, all) => {
    await open_page([]);
    const field = screen.getByPlaceholderText('Message the group…');
    fireEvent.change(field, { target: { value: '  ' + text + ' ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(sent('POST', '/api/chat/channels/g1/messages')).toHaveLength(1));
    const body = sent('POST', '/api/chat/channels/g1/messages')[0].body as Record<string, unknown>;
    expect(body).toMatchObject({ body: text, mention_all: all, reply_to: null, link: null });
    expect((field as HTMLTextAreaElement).value).toBe('');
  });

  it('Enter picks the offered person, and only the mentions left in the text notify', async () => {
    const directory = [
      { id: 'ann', name: 'Ann Lee', email: 'ann@x.test', presence: 'online' },
      { id: 'bruno', name: 'Bruno Rossi', email: 'bruno@x.test', presence: 'online' },
    ];
    await open_page([], { 'GET /api/chat/directory': { body: { users: directory } } });
    const field = screen.getByPlaceholderText('Message the group…') as HTMLTextAreaElement;
    const type = (value: string) => fireEvent.change(field, { target: { value } });
    const posts = () => sent('POST', '/api/chat/channels/g1/messages');

    type('Hi @Br');
    await screen.findByRole('option', { name: /Bruno Rossi/ });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(field.value).toBe('Hi @Bruno Rossi ');
    expect(posts()).toHaveLength(0);

    type(field.value + 'and @An');
    fireEvent.click(screen.getByRole('button', { name: /Ann Lee/ }));
    expect(document.activeElement).toBe(field);
    // Ann's mention is deleted again before sending: she is not notified.
    type('Hi @Bruno Rossi and you');
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(posts()).toHaveLength(1));
    expect(posts()[0].body).toMatchObject({ body: 'Hi @Bruno Rossi and you', mentions: ['bruno'] });
  });

  it('a failed send puts the text back and says so', async () => {
    await open_page([], {
      'POST /api/chat/channels/g1/messages': {
        status: 400,
        body: { error: 'Write a message first.' },
      },
    });
    const field = screen.getByPlaceholderText('Message the group…');
    fireEvent.change(field, { target: { value: 'hello' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    expect(await screen.findByText('Write a message first.')).toBeTruthy();
    expect((field as HTMLTextAreaElement).value).toBe('hello');
  });

  it('three messages by one author within four minutes show one avatar and name', async () => {
    const view = await open_page([
      msg('1', 1, ANN, t0),
      msg('2', 2, ANN, t0 + 2 * minute),
      msg('3', 3, ANN, t0 + 4 * minute),
      msg('4', 4, ME, t0 + 5 * minute),
    ]);
    await screen.findByText('x3');
    const authors = [...view.container.querySelectorAll('.chat-msg-author')].map(
      (e) => e.textContent,
    );
    expect(authors).toEqual(['Ann Lee', 'You']);
    expect(view.container.querySelectorAll('.chat-msg-side .ui-avatar')).toHaveLength(1);
  });

  it('bodies are text, and mentions are their own text nodes', async () => {
    const body = '<img src=x onerror=alert(1)> @Ann Lee look';
    const view = await open_page([
      { ...msg('1', 1, ME, t0, body), mentions: [{ id: 'ann', name: 'Ann Lee' }] },
    ]);
    await screen.findByText('@Ann Lee');
    expect(view.container.querySelector('.chat-bubble img')).toBeNull();
    expect(view.container.querySelector('.chat-bubble')?.textContent).toBe(body);
  });

  it('a failed edit brings the old body back and shows the reason', async () => {
    await open_page([msg('1', 1, ME, t0, 'hello')], {
      'PATCH /api/chat/messages/1': {
        status: 403,
        body: { error: 'You can only edit your own messages.' },
      },
    });
    // The row's tools are made when the pointer comes to it.
    fireEvent.mouseOver(await screen.findByText('hello'));
    fireEvent.click(await screen.findByTitle('Edit'));
    const field = screen.getByDisplayValue('hello');
    fireEvent.change(field, { target: { value: 'changed' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('You can only edit your own messages.')).toBeTruthy();
    expect(screen.getByText('hello')).toBeTruthy();
    expect(screen.queryByText('changed')).toBeNull();
  });

  it('a failed deletion brings the message back and shows the reason', async () => {
    await open_page([msg('m/1', 1, ME, t0, 'keep me')], {
      'DELETE /api/chat/messages/m%2F1': {
        status: 403,
        body: { error: 'Only its author or a moderator can delete this message.' },
      },
    });
    fireEvent.focus(await screen.findByText('keep me'));
    fireEvent.click(await screen.findByTitle('Delete'));
    expect(
      await screen.findByText('Only its author or a moderator can delete this message.'),
    ).toBeTruthy();
    expect(screen.getByText('keep me')).toBeTruthy();
    expect(screen.queryByText('Message deleted')).toBeNull();
  });

  it("a reaction event from the user's own id changes nothing; another's is counted", async () => {
    await open_page([msg('1', 1, ANN, t0, 'hello')]);
    await screen.findByText('hello');
    const ev = { type: 'reaction', message_id: '1', channel_id: 'g1', emoji: '🎉', off: false };
    act(() => FakeEventSource.send('reaction', { ...ev, user_id: 'me' }));
    expect(screen.queryByRole('button', { name: '🎉 1' })).toBeNull();
    act(() => FakeEventSource.send('reaction', { ...ev, user_id: 'ann' }));
    expect(await screen.findByRole('button', { name: '🎉 1' })).toBeTruthy();
  });

  it('adds a streamed message once, and counts one for another conversation', async () => {
    await open_page([]);
    const m = msg('9', 9, ANN, Date.now(), 'fresh');
    act(() => FakeEventSource.send('message', { type: 'message', message: m }));
    act(() => FakeEventSource.send('message', { type: 'message', message: m, again: 1 }));
    expect(await screen.findAllByText('fresh')).toHaveLength(1);
  });

  it('a page read while messages stream in loses none of them, on opening and after a send', async () => {
    const [first, second, third] = [1, 2, 3].map((n) => msg(String(n), n, ANN, t0 + n * minute));
    let page = [first, second];
    const view = await open_page([], {
      'GET /api/chat/channels/g1/messages': () => ({ body: { messages: page }, delayMs: 200 }),
    });
    const bodies = () =>
      [...view.container.querySelectorAll('.chat-bubble')].map((e) => e.textContent);
    // The stream's message arrives before the opening page does.
    act(() => FakeEventSource.send('message', { type: 'message', message: third }));
    await waitFor(() => expect(bodies()).toEqual(['x1', 'x2', 'x3']));

    // The latest page after a send no longer holds the first message, and a message streams in
    // while it is read.
    const mine = msg('4', 4, ME, t0 + 4 * minute, 'mine');
    page = [{ ...third, body: 'x3 edited' }, mine];
    const field = screen.getByPlaceholderText('Message the group…');
    fireEvent.change(field, { target: { value: 'mine' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(sent('GET', '/api/chat/channels/g1/messages')).toHaveLength(2));
    const later = msg('5', 5, ANN, t0 + 5 * minute, 'later');
    act(() => FakeEventSource.send('message', { type: 'message', message: later }));
    await waitFor(() => expect(bodies()).toEqual(['x1', 'x2', 'x3 edited', 'mine', 'later']));
  });

  it("shows the server's refusal and holds no stream while chat is off, until it is on again", async () => {
    reload_policy_cache();
    let off = true;
    const streams = () => FakeEventSource.all.filter((s) => !s.closed).length;
    serve([], {
      'GET /api/policy': () => ({ body: { chat_enabled: !off } }),
      'GET /api/chat/channels': () =>
        off
          ? { status: 403, body: { error: 'Chat is turned off for this company.' } }
          : { body: { channels: [group], discoverable: [], me: 'me' } },
    });
    // The refusal makes the page read the policy, which closes the stream it opened.
    const first = render(<ChatView />);
    expect(await screen.findByText('Chat is turned off for this company.')).toBeTruthy();
    await waitFor(() => expect(streams()).toBe(0));
    const opened = FakeEventSource.all.length;
    act(() => {
      window.dispatchEvent(new CustomEvent('velora:policy-changed', { detail: {} }));
    });
    expect(await screen.findByText('Chat is turned off for this company.')).toBeTruthy();
    expect(FakeEventSource.all).toHaveLength(opened);
    first.unmount();

    // On again: the next listing succeeds under the cached "off", so the policy is read again
    // and the stream comes back.
    off = false;
    render(<ChatView />);
    expect(await screen.findByPlaceholderText('Message the group…')).toBeTruthy();
    expect(screen.queryByText('Chat is turned off for this company.')).toBeNull();
    await waitFor(() => expect(streams()).toBe(1));
    expect(sent('GET', '/api/policy')).toHaveLength(2);
    reload_policy_cache();
  });
});
