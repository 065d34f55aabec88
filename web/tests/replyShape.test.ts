import { describe, expect, it } from 'vitest';
import { shapeDifferences, shapeOf } from './replyShape';

const diff = (recorded: unknown, reply: unknown) =>
  shapeDifferences(shapeOf(recorded), shapeOf(reply));

describe('reply shapes', () => {
  it.each([
    ['values of the same kinds', { id: 'a', n: 1, ok: true }, { id: 'b', n: 9, ok: false }, []],
    [
      'a field the reply lacks',
      { mentions: [{ id: 'a', read_at: 5 }] },
      { mentions: [{ id: 'a', read: true }] },
      [
        'reply.mentions[].read_at: recorded, but missing from the reply',
        'reply.mentions[].read: in the reply, but not recorded',
      ],
    ],
    [
      'a field that changed its kind',
      { open_tasks: 2 },
      { open_tasks: '2' },
      ['reply.open_tasks: recorded as number, answered as string'],
    ],
    [
      'a field null in one element and set in another, both times',
      { list: [{ at: null }, { at: 1 }] },
      { list: [{ at: 3 }, { at: null }] },
      [],
    ],
    [
      'a field that is sometimes left out',
      { list: [{ a: 1 }, { a: 1, b: 'x' }] },
      { list: [{ a: 1 }, { a: 2 }] },
      ['reply.list[].b: recorded, but missing from the reply'],
    ],
    [
      'a map keyed by ids, with other ids',
      { counts: { '9d57ff87-9d33-4563-828a-88e8769979c2': { total: 1 } } },
      {
        counts: {
          'u-0123456789abcdef01234567': { total: 2 },
          'b4f1c2d3-0000-4000-8000-0123456789ab': { total: 0 },
        },
      },
      [],
    ],
    [
      'a map keyed by ids whose values changed',
      { counts: { '9d57ff87-9d33-4563-828a-88e8769979c2': { total: 1 } } },
      { counts: { 'b4f1c2d3-0000-4000-8000-0123456789ab': 1 } },
      ['reply.counts.{id}: recorded as object, answered as number'],
    ],
    [
      'a list that came back empty',
      { list: [{ a: 1 }] },
      { list: [] },
      ['reply.list: recorded with elements, answered empty'],
    ],
  ])('%s', (_name, recorded, reply, want) => {
    expect(diff(recorded, reply)).toEqual(want);
  });
});
