// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { normalise_message } from '../../team-server/chat/normalise';
import type { ChatMessage, Conversation } from '../../team-server/chat/chatTypes';
import type { MessageActions } from './MessageItem';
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

// jsdom lays nothing out: the list is given a height, a content height and a scroll position
// (0 at the end, negative above it, as a list laid out from its end has), and every measurement
// and scroll write is counted, since in a browser each can force a layout.
function geometry(el: HTMLElement, box: { height: number; content: number; top: number }) {
  const seen = { reads: 0, writes: [] as number[] };
  let top = box.top;
  const measured = (value: () => number) => ({
    configurable: true,
    get: () => {
      seen.reads++;
      return value();
    },
  });
  Object.defineProperty(
    el,
    'clientHeight',
    measured(() => box.height),
  );
  Object.defineProperty(
    el,
    'scrollHeight',
    measured(() => box.content),
  );
  Object.defineProperty(el, 'scrollTop', {
    ...measured(() => top),
    set: (v: number) => {
      seen.writes.push(v);
      top = v;
    },
  });
  return seen;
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

  it('brings the list to its end at every arrival, wherever the reader was, measuring nothing', () => {
    const view = render(list(upTo(30)));
    const box = view.container.querySelector('.chat-messages') as HTMLElement;
    const cases: [string, number, ChatMessage, number[]][] = [
      // [what, scrollTop before, arrival, scroll writes]
      ['at the end, another person', 0, msg(31), []],
      ['scrolled up, another person', -500, msg(32), [0]],
      ['scrolled up, the user', -500, msg(33, 'me'), [0]],
      ['a few pixels above the end', -6, msg(34), [0]],
    ];
    let messages = upTo(30);
    for (const [what, top, arrival, writes] of cases) {
      const seen = geometry(box, { height: 300, content: 1000, top });
      fireEvent.scroll(box);
      seen.reads = 0;
      messages = [...messages, arrival];
      act(() => view.rerender(list(messages)));
      expect([what, box.scrollTop, seen.writes]).toEqual([what, 0, writes]);
      expect([what, seen.reads]).toEqual([what, 1]); // the expectation's own read
    }
  });

  it("draws a page more on reaching the top, leaving the reader's place to the browser", () => {
    const cases: [string, number, number][] = [
      // [what, distance from the top, rows drawn after the scroll]
      ['far from the top', 2000, WINDOW],
      ['near the top', 100, 2 * WINDOW],
      ['at the top', 0, 2 * WINDOW],
    ];
    for (const [what, fromTop, drawn] of cases) {
      const view = render(list(upTo(400)));
      const box = view.container.querySelector('.chat-messages') as HTMLElement;
      const seen = geometry(box, { height: 300, content: 5000, top: fromTop - 4700 });
      const first = view.container.querySelector('.chat-msg');
      fireEvent.scroll(box);
      expect([what, bodies(view.container).length, seen.writes]).toEqual([what, drawn, []]);
      // The rows drawn before stay, the new ones go above them.
      expect(view.container.querySelectorAll('.chat-msg')[drawn - WINDOW]).toBe(first);
      cleanup();
    }
  });
});
