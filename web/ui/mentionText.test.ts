import { describe, expect, it } from 'vitest';
import { mentionAt, mentionOffers, mentionedIn, pickMention } from './mentionText';

describe('the mention being typed', () => {
  it.each([
    ['@', 1, { at: 0, query: '' }],
    ['hi @An', 6, { at: 3, query: 'An' }],
    ["hi @Ann O'Neil-Sm", 17, { at: 3, query: "Ann O'Neil-Sm" }],
    // Only what lies before the caret counts: a name being typed in the middle of the text.
    ['hi @Br and more', 6, { at: 3, query: 'Br' }],
    ['hi @Br and more', 15, { at: 3, query: 'Br and more' }],
    ['mail a@b', 8, null],
    ['@ann!', 5, null],
    ['nothing', 7, null],
  ])('%j with the caret at %i', (text, caret, want) => {
    expect(mentionAt(text, caret)).toEqual(want);
  });

  it('offers up to six people other than the user, by name or address', () => {
    const people = Array.from({ length: 9 }, (_, i) => ({
      id: 'u' + i,
      name: 'Person ' + i,
      email: i === 8 ? 'ANNA@x.test' : 'p' + i + '@x.test',
    }));
    expect(mentionOffers(people, 'u0', 'person').map((p) => p.id)).toEqual([
      'u1',
      'u2',
      'u3',
      'u4',
      'u5',
      'u6',
    ]);
    expect(mentionOffers(people, 'u0', 'anna').map((p) => p.id)).toEqual(['u8']);
  });

  it('a pick replaces the typed part with the name and a blank, and the caret follows it', () => {
    expect(pickMention('hello @an', 9, 6, 'Ann Lee')).toEqual({
      text: 'hello @Ann Lee ',
      caret: 15,
    });
    expect(pickMention('ask @br about it', 7, 4, 'Bruno Rossi')).toEqual({
      text: 'ask @Bruno Rossi  about it',
      caret: 17,
    });
  });
});

describe('who a text as sent notifies', () => {
  const ann = { id: 'a', name: 'Ann Lee' };
  const bruno = { id: 'b', name: 'Bruno' };
  it.each([
    ['both named', 'hi @Ann Lee and @Bruno', [ann, bruno], ['a', 'b']],
    ['a pick deleted again', 'hi and @Bruno', [ann, bruno], ['b']],
    ['a pick whose name was cut short', 'hi @Ann', [ann], []],
    ['a name run into a longer word', 'hi @Brunos', [bruno], []],
    ['a name inside an address', 'mail x@Bruno', [bruno], []],
    ['picked twice, named once', '@Bruno: go', [bruno, bruno], ['b']],
  ])('%s', (_n, text, picked, want) => {
    expect(mentionedIn(text, picked)).toEqual(want);
  });
});
