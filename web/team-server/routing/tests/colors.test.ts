import { describe, expect, it } from 'vitest';
import { hashed_color, initials, person_color } from '../colors';

describe('people colours', () => {
  it.each([
    ['', '#EA580C'],
    ['u1', '#D97706'],
    ['alice', '#4F46E5'],
    ['Ann Lee', '#059669'],
  ])('hashed_color(%j) is %s', (text, colour) => {
    expect(hashed_color(text)).toBe(colour);
  });

  it('hashes UTF-16 code units, so text beyond the basic plane still has a colour', () => {
    expect(hashed_color('😀')).toMatch(/^#[0-9A-F]{6}$/);
    expect(hashed_color('?')).toBe(hashed_color(''));
  });

  it.each([
    [{ id: 'u1', color: '#123456' }, '#123456'],
    [{ id: 'u1', color: '' }, '#D97706'],
    [{ id: 'u1', color: '#6C5CE7' }, '#D97706'],
    [{ id: 'u1', color: '#56c271' }, '#D97706'],
    [{ id: 'u1' }, '#D97706'],
    [{ color: null }, '#EA580C'],
  ])('person_color(%j) is %s', (person, colour) => {
    expect(person_color(person)).toBe(colour);
  });
});

describe('initials', () => {
  it.each([
    ['Ann Lee', 'AL'],
    ['  mary  ann   smith ', 'MS'],
    ['cher', 'C'],
    ['', '?'],
    [null, '?'],
    ['émile zola', 'ÉZ'],
    ['😀 Face', '😀F'],
  ])('%j → %s', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});
