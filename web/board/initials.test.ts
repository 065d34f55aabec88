import { describe, expect, it } from 'vitest';
import { firstGrapheme, graphemes, initials } from './initials';

describe('initials', () => {
  it.each([
    ['Dana Day', 'DD'],
    ['  dana   day  smith ', 'DD'],
    ['Cher', 'C'],
    ['', ''],
    ['   ', ''],
    ['🚀 Rocket launch', '🚀R'],
    ['🚀Rocket', '🚀'],
    ['👩‍💻 Dev team', '👩‍💻D'],
    ['🇬🇧 Office', '🇬🇧O'],
    ['👍🏽 Yes', '👍🏽Y'],
    ['e\u0301mile zola', 'E\u0301Z'],
    ['Łukasz Żak', 'ŁŻ'],
    ['山田 太郎', '山太'],
  ])('of %j is %j', (name, expected) => {
    const got = initials(name);
    expect(got).toBe(expected);
    // No half of a surrogate pair is left behind (encoding one throws).
    expect(() => encodeURIComponent(got)).not.toThrow();
  });

  it('splits on the given separators', () => {
    expect(initials('dana.day@example.com', /[\s@.]+/)).toBe('DD');
  });

  it('counts characters as a reader does', () => {
    expect(graphemes('a👩‍👩‍👧b🇫🇷')).toEqual(['a', '👩‍👩‍👧', 'b', '🇫🇷']);
    expect(firstGrapheme('')).toBe('');
    expect(firstGrapheme('❤️ love')).toBe('❤️');
  });
});
