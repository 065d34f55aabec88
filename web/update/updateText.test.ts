import { describe, expect, it } from 'vitest';
import { releaseNotes, shouldOffer, sizeText } from './updateText';

describe('sizeText', () => {
  it.each([
    [undefined, ''],
    [0, ''],
    [-5, ''],
    [524_288, '512 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
    [5_347_737, '5.1 MB'],
    [10 * 1_048_576 - 1, '10.0 MB'],
    [15_728_640, '15 MB'],
  ])('%s bytes read %j', (size, text) => {
    expect(sizeText(size)).toBe(text);
  });
});

describe('releaseNotes', () => {
  it.each([
    ['', { kind: 'none' }],
    ['  \n\r\n \n', { kind: 'none' }],
    ['Fixes\n- one\n- two', { kind: 'list', lines: ['one', 'two'] }],
    ['* a\r\n•b\n-  c', { kind: 'list', lines: ['a', 'b', ' c'] }],
    ['- only one', { kind: 'paragraphs', lines: ['- only one'] }],
    ['First line\n\n  Second line  ', { kind: 'paragraphs', lines: ['First line', 'Second line'] }],
  ])('%j', (notes, expected) => {
    expect(releaseNotes(notes)).toEqual(expected);
  });
});

describe('shouldOffer', () => {
  const rec = (latest: string, available = true, mandatory = false) => ({
    current: '2.0.0',
    latest,
    available,
    mandatory,
  });
  it.each([
    ['nothing', null, null, false],
    ['not available', rec('2.1.0', false), null, false],
    ['available', rec('2.1.0'), null, true],
    ['the skipped version', rec('2.1.0'), '2.1.0', false],
    ['a newer one than skipped', rec('2.1.1'), '2.1.0', true],
    ['skipped but required', rec('2.1.0', true, true), '2.1.0', true],
    ['required but not available', rec('2.1.0', false, true), null, false],
  ])('%s', (_name, info, skipped, shown) => {
    expect(shouldOffer(info, skipped)).toBe(shown);
  });
});
