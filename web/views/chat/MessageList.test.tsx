// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { normalise_message } from '../../team-server/chat/normalise';
import type { ChatMessage, Conversation } from '../../team-server/chat/chatTypes';
import type { MessageActions } from './MessageItem';
import { RowCache } from './layout';
import { MessageList, SLACK, WINDOW } from './MessageList';

const conversation = { id: 'g1', name: 'Site leads', kind: 'group', unread: 0 } as Conversation;
const actions: MessageActions = {
  react: vi.fn(),
  reply: vi.fn(),
  edit: vi.fn(),
  remove: vi.fn(),
  openLink: vi.fn(),
};
const t0 = new Date(2026, 2, 10, 9, 0).getTime();
const msg = (seq: number, author = 'ann') =>
  normalise_message({
    id: 'm' + seq,
    seq,
    channel_id: 'g1',
    author_id: author,
    author_name: author,
    body: 'note ' + seq,
    created_at: t0 + seq * 1000,
  });
const upTo = (n: number, from = 1) => Array.from({ length: n - from + 1 }, (_, i) => msg(from + i));

function list(messages: ChatMessage[]) {
  return (
    <MessageList
      conversation={conversation}
      loaded
      messages={messages}
      members={[]}
      me="me"
      canModerate={false}
      actions={actions}
    />
  );
}

// jsdom lays nothing out: the list is given a height and a scroll position, and its content is
// as tall as its rows, 20 px each.
const ROW_PX = 20;
function geometry(el: HTMLElement, box: { height: number; top: number }) {
  Object.defineProperty(el, 'clientHeight', { configurable: true, get: () => box.height });
  Object.defineProperty(el, 'scrollHeight', {
    configurable: true,
    get: () => el.querySelectorAll('.chat-msg').length * ROW_PX,
  });
  el.scrollTop = box.top;
}

const bodies = (c: HTMLElement) =>
  [...c.querySelectorAll('.chat-bubble')].map((e) => e.textContent ?? '');

afterEach(cleanup);

describe('message list', () => {
  it('adds arrivals below the drawn rows and lets the oldest go a batch at a time', () => {
    const view = render(list(upTo(400)));
    expect(bodies(view.container)[0]).toBe('note ' + (400 - WINDOW + 1));
    const firstRow = view.container.querySelector('.chat-msg');
    let messages = upTo(400);
    for (let seq = 401; seq <= 400 + SLACK; seq++) {
      messages = [...messages, msg(seq)];
      view.rerender(list(messages));
    }
    // The rows already drawn stay where they are while the batch fills.
    expect(view.container.querySelector('.chat-msg')).toBe(firstRow);
    expect(bodies(view.container)).toHaveLength(WINDOW + SLACK);
    view.rerender(list([...messages, msg(401 + SLACK)]));
    const shown = bodies(view.container);
    expect(shown).toHaveLength(WINDOW);
    expect(shown.at(-1)).toBe('note ' + (401 + SLACK));
  });

  it('draws an arrival in one pass, the trim of the window included', () => {
    let messages = upTo(400);
    const view = render(list(messages));
    const rows = vi.spyOn(RowCache.prototype, 'rows');
    for (let seq = 401; seq <= 401 + SLACK; seq++) {
      messages = [...messages, msg(seq)];
      view.rerender(list(messages));
    }
    // One drawing of the rows an arrival, the one that trims the window too.
    expect(rows).toHaveBeenCalledTimes(SLACK + 1);
    rows.mockRestore();
  });

  it('brings the list to its end at every arrival, wherever the reader was', () => {
    const view = render(list(upTo(60)));
    const box = view.container.querySelector('.chat-messages') as HTMLElement;
    const cases: [string, number, ChatMessage][] = [
      // [what, scrollTop before, arrival]
      ['at the end, another person', 60 * ROW_PX - 300, msg(61)],
      ['scrolled up, another person', 200, msg(62)],
      ['scrolled up, the user', 200, msg(63, 'me')],
    ];
    let messages = upTo(60);
    for (const [what, top, arrival] of cases) {
      geometry(box, { height: 300, top });
      fireEvent.scroll(box);
      messages = [...messages, arrival];
      act(() => view.rerender(list(messages)));
      expect([what, box.scrollTop]).toEqual([what, messages.length * ROW_PX]);
    }
  });

  it("draws a page more on reaching the top and keeps the reader's place", () => {
    const cases: [string, number, number, number][] = [
      // [what, scrollTop, arrivals before the scroll, pages drawn by it]
      ['far from the top', 900, 0, 0],
      ['near the top', 100, 0, 1],
      ['at the top', 0, 0, 1],
      ['at the top, messages having come since the list opened', 0, 3, 1],
    ];
    for (const [what, top, arrivals, pages] of cases) {
      const view = render(list(upTo(400)));
      if (arrivals > 0) view.rerender(list(upTo(400 + arrivals)));
      const box = view.container.querySelector('.chat-messages') as HTMLElement;
      geometry(box, { height: 300, top });
      const first = view.container.querySelector('.chat-msg');
      fireEvent.scroll(box);
      // The rows drawn above push the ones in view down by their height, and the list follows.
      const added = pages * WINDOW;
      expect([what, bodies(view.container).length, box.scrollTop]).toEqual([
        what,
        WINDOW + arrivals + added,
        top + added * ROW_PX,
      ]);
      expect(view.container.querySelectorAll('.chat-msg')[added]).toBe(first);
      cleanup();
    }
  });
});
