import { describe, expect, it } from 'vitest';
import {
  add_messages,
  apply_reaction_event,
  merge_page,
  merge_reaction,
  normalise_message,
  unseen_messages,
} from './normalise';
import type { ChatMessage, ChatReaction } from './chatTypes';

describe('normalise_message', () => {
  it.each([
    [{ author_name: 'Ann', author: 'x' }, 'author', 'Ann'],
    [{ author: 'Bob' }, 'author', 'Bob'],
    [{}, 'author', 'Someone'],
    [{ avatar: '' }, 'avatar', null],
    [{ avatar: 'data:image/png;base64,AA' }, 'avatar', 'data:image/png;base64,AA'],
    [{ kind: 'system' }, 'kind', 'system'],
    [{ kind: 'poll' }, 'kind', 'text'],
    [{ body: null }, 'body', ''],
    [{ created_at: 'soon' }, 'created_at', 1234],
    [{ created_at: 77 }, 'created_at', 77],
    [{ seq: Number.NaN }, 'seq', 0],
    [
      { mentions: ['u1', { id: 'u2', name: 'Di' }, 5] },
      'mentions',
      [
        { id: 'u1', name: '' },
        { id: 'u2', name: 'Di' },
      ],
    ],
    [{ reactions: 'no' }, 'reactions', []],
    [{}, 'attachments', []],
  ])('%j reads %s as %j', (raw, key, want) => {
    expect((normalise_message(raw, 1234) as Record<string, unknown>)[key]).toEqual(want);
  });
});

describe('merge_reaction', () => {
  const thumbs = (count: number, mine: boolean): ChatReaction => ({ emoji: '👍', count, mine });
  it.each([
    ['absent, on, own', [], false, true, [thumbs(1, true)]],
    ['absent, off', [], true, true, []],
    ['another person adds', [thumbs(1, true)], false, false, [thumbs(2, true)]],
    ['the user takes theirs back', [thumbs(2, true)], true, true, [thumbs(1, false)]],
    ['the last one goes', [thumbs(1, false)], true, false, []],
  ] as const)('%s', (_, list, off, own, want) => {
    expect(merge_reaction([...list], '👍', off, own)).toEqual(want);
  });
});

describe('stream changes to shown messages', () => {
  const msg = (id: string, seq: number): ChatMessage =>
    normalise_message({ id, seq, channel_id: 'c' });

  it('adds only unseen messages, in seq order', () => {
    const shown = [msg('a', 1), msg('c', 3)];
    const next = add_messages(shown, [msg('b', 2), msg('a', 1), msg('b', 2)]);
    expect(next.map((m) => m.id)).toEqual(['a', 'b', 'c']);
    expect(add_messages(shown, [msg('a', 1)])).toBe(shown);
  });

  it('a page that overlaps the end of a long list adds only what is new', () => {
    const shown = Array.from({ length: 500 }, (_, i) => msg('m' + (i + 1), i + 1));
    const page = [msg('m499', 499), msg('m500', 500), msg('m501', 501), msg('m501', 501)];
    expect(unseen_messages(shown, page).map((m) => m.id)).toEqual(['m501']);
    expect(
      add_messages(shown, page)
        .slice(-3)
        .map((m) => m.id),
    ).toEqual(['m499', 'm500', 'm501']);
    expect(unseen_messages(shown, [msg('m2', 2)])).toEqual([]);
    expect(unseen_messages([], [msg('a', 1)]).map((m) => m.id)).toEqual(['a']);
  });

  it.each([
    ['the next one is appended', [msg('d', 4)], ['a', 'c', 'd']],
    ['the last one again is not', [msg('c', 3)], ['a', 'c']],
    ['an earlier one goes in its place', [msg('b', 2)], ['a', 'b', 'c']],
    ['one without a seq is not put last', [msg('a', 0)], ['a', 'c']],
  ])('one message from the stream: %s', (_, incoming, want) => {
    const shown = [msg('a', 1), msg('c', 3)];
    expect(add_messages(shown, incoming).map((m) => m.id)).toEqual(want);
  });

  // Messages written as id, seq and an optional body: "a1", "a1:old".
  const of = (text: string) =>
    text
      .split(' ')
      .filter(Boolean)
      .map((w) => {
        const [, id, seq, body = ''] = /^(\D+)(\d+):?(.*)$/.exec(w)!;
        return { ...msg(id, Number(seq)), body };
      });
  it.each([
    ['an empty list takes the page', '', 'b2', 'b2'],
    ['arrivals since the page was read stay', 'c3 d4', 'a1 b2', 'a1 b2 c3 d4'],
    ['older messages than the page stay', 'a1 b2', 'b2 c3', 'a1 b2 c3'],
    ["the page's version of a shown message wins", 'a1:old', 'a1:new', 'a1:new'],
  ])('a page read again: %s', (_, shown, page, want) => {
    const merged = merge_page(of(shown), of(page));
    expect(merged.map((m) => m.id + m.seq + (m.body ? ':' + m.body : '')).join(' ')).toBe(want);
  });

  it("a reaction event with the user's own id changes nothing", () => {
    const shown = [msg('a', 1)];
    const ev = { message_id: 'a', user_id: 'me', emoji: '🎉', off: false };
    expect(apply_reaction_event(shown, ev, 'me')).toBe(shown);
    const other = apply_reaction_event(shown, { ...ev, user_id: 'you' }, 'me');
    expect(other[0].reactions).toEqual([{ emoji: '🎉', count: 1, mine: false }]);
  });
});
