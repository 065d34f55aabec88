// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BRANDING_KEY,
  DEFAULT_BRANDING,
  accentOf,
  footerText,
  logoOf,
  readBranding,
  writeBranding,
} from './branding';

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('report branding', () => {
  it.each([
    ['nothing stored', null, DEFAULT_BRANDING],
    ['broken JSON', '{nope', DEFAULT_BRANDING],
    ['a list', '["Acme"]', DEFAULT_BRANDING],
    [
      'some keys, some of the wrong type',
      '{"company":"Acme","accent":7,"footer":"Private"}',
      { ...DEFAULT_BRANDING, company: 'Acme', footer: 'Private' },
    ],
  ])('reads %s', (_name, raw, want) => {
    if (raw !== null) localStorage.setItem(BRANDING_KEY, raw);
    expect(readBranding()).toEqual(want);
  });

  it('writes what it reads back, and says when the storage refuses', () => {
    const b = { ...DEFAULT_BRANDING, client: 'Finance' };
    expect(writeBranding(b)).toBe(true);
    expect(readBranding()).toEqual(b);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(writeBranding({ ...b, client: 'Other' })).toBe(false);
    expect(readBranding().client).toBe('Finance');
  });

  it.each([
    ['#12ab9F', '#12ab9F'],
    ['#abc', '#3B6EF3'],
    ['red', '#3B6EF3'],
    ['#123456;}body{x', '#3B6EF3'],
    [undefined, '#3B6EF3'],
  ])('accent %j is %s', (value, want) => {
    expect(accentOf(value)).toBe(want);
  });

  it.each([
    ['data:image/png;base64,iVBORw0K', true],
    ['data:image/svg+xml;base64,PHN2Zz4=', true],
    ['data:text/html;base64,PHN2Zz4=', false],
    ['https://example.com/logo.png', false],
    ['data:image/png;base64,AA" onerror="x', false],
  ])('logo %s is kept: %s', (value, kept) => {
    expect(logoOf(value)).toBe(kept ? value : '');
  });

  it('falls back to the standard footer', () => {
    expect(footerText({ footer: '  ' })).toBe('Commercial in confidence');
    expect(footerText({ footer: 'Internal' })).toBe('Internal');
  });
});
