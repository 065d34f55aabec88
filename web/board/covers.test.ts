import { describe, expect, it } from 'vitest';
import { COVER_CATALOGUE, COVER_CATEGORIES, seededRandom } from './coverCatalogue';
import {
  coverBackground,
  coverUrl,
  cssUrl,
  encodeWithin,
  isAllowedCover,
  scaledSize,
} from './covers';

describe('cover values', () => {
  it.each([
    ['', true],
    ['theme', true],
    ['c:Blueprint', true],
    ['u:b1', true],
    ['data:image/png;base64,AAAA', true],
    ['data:image/webp;base64,AAAA', true],
    ['data:image/svg+xml,<svg onload=x>', false],
    ['https://example.com/a.png', false],
    ['javascript:alert(1)', false],
    [') ; background: red', false],
  ])('%j allowed: %s', (value, want) => {
    expect(isAllowedCover(value)).toBe(want);
  });

  it('draws only allowed addresses, quoted inside the style object', () => {
    expect(coverUrl('c:Forest')).toMatch(/^data:image\/svg\+xml,/);
    expect(coverUrl('c:No such picture')).toBe('');
    expect(coverUrl('theme')).toBe('');
    expect(coverUrl('u:not-loaded')).toBe('');
    expect(coverBackground('https://evil.example/x.png', 'red')).toEqual({ background: 'red' });
    expect(coverBackground('')).toEqual({});
    const style = coverBackground('data:image/png;base64,AA"),url(x');
    expect(style.backgroundImage).toBe('url("data:image/png;base64,AA\\22 ),url(x")');
    expect(cssUrl('a\\b\nc')).toBe('url("a\\5c b\\a c")');
  });
});

describe('the catalogue', () => {
  it('holds 42 pictures in the listed categories drawn from one seeded sequence', () => {
    expect(COVER_CATALOGUE).toHaveLength(42);
    const cats = new Set(COVER_CATALOGUE.map((c) => c.category));
    expect([...cats]).toEqual(COVER_CATEGORIES.slice(1));
    expect(COVER_CATALOGUE.filter((c) => c.category === 'Classic')).toHaveLength(12);
    const r = seededRandom();
    expect([r(), r()]).toEqual([114404 / 233280, ((114404 * 9301 + 49297) % 233280) / 233280]);
    const forest = decodeURIComponent(COVER_CATALOGUE.find((c) => c.name === 'Forest')!.url);
    expect(forest).toContain('#A7F3D0');
    expect(forest).toContain('#1A2E05');
  });
});

describe('uploaded images', () => {
  it.each([
    [4000, 1000, 1800, 450],
    [1200, 800, 1200, 800],
    [3600, 3601, 1800, 1801],
  ])('%i × %i is drawn at %i × %i', (w, h, ww, hh) => {
    expect(scaledSize(w, h)).toEqual({ w: ww, h: hh });
  });

  it('lowers the quality until the picture fits, never below 0.35', () => {
    const asked: number[] = [];
    const small = encodeWithin((q) => (asked.push(q), 'x'.repeat(q > 0.6 ? 2_000_000 : 10)));
    expect(small).toHaveLength(10);
    expect(asked).toEqual([0.85, 0.75, 0.65, 0.55]);
    asked.length = 0;
    encodeWithin((q) => (asked.push(q), 'x'.repeat(2_000_000)));
    expect(asked).toEqual([0.85, 0.75, 0.65, 0.55, 0.45, 0.35]);
  });
});
