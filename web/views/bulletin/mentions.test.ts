import { describe, expect, it } from 'vitest';
import { applyMention, mentionOffers, mentionQuery, mentionedIds } from './mentions';

describe('mentions', () => {
  it.each<[string, number, string | null]>([
    ['hi @an', 6, 'an'],
    ['hi @', 4, ''],
    ['hi @an x', 8, null],
    ['no mention', 10, null],
    ['a@b@c', 5, 'c'],
  ])('%j at %i offers for %j', (text, caret, query) => {
    expect(mentionQuery(text, caret)?.query ?? null).toBe(query);
  });

  it('offers at most six by name, ignoring case', () => {
    const people = Array.from({ length: 8 }, (_, i) => ({ id: String(i), name: 'Ann ' + i }));
    expect(mentionOffers(people, 'aNN')).toHaveLength(6);
    expect(mentionOffers(people, '7').map((p) => p.id)).toEqual(['7']);
  });

  it('completes the typed part and sends only people still named', () => {
    const done = applyMention('ping @an please', 8, 5, 'Ann Lee');
    expect(done).toEqual({ text: 'ping @Ann Lee  please', caret: 14 });
    const picked = [
      { id: 'a', name: 'Ann Lee' },
      { id: 'b', name: 'Bo' },
    ];
    expect(mentionedIds(done.text, picked)).toEqual(['a']);
  });
});
