import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { COLOUR_TOKENS, THEMES } from './themes';
import { THEME_IDS, knownTheme } from '../board/store/state';

const css = readFileSync(new URL('./themes.css', import.meta.url), 'utf8');

// Every declaration that a rule for this theme id sets, merged.
function block(id: string): Record<string, string> {
  const rules = css.matchAll(new RegExp(`\\[data-theme='${id}'\\]\\s*\\{([^}]*)\\}`, 'g'));
  return Object.fromEntries(
    [...rules]
      .flatMap((m) => m[1].split(';'))
      .map((d) => d.split(':').map((s) => s.trim().toUpperCase()))
      .filter((p) => p.length === 2 && p[0])
      .map(([k, v]) => [k.toLowerCase(), v]),
  );
}

describe('theme tokens', () => {
  it.each(THEMES.map((t) => [t.id, t] as const))('%s defines every colour token', (id, theme) => {
    const tokens = block(id);
    expect(COLOUR_TOKENS.filter((k) => !tokens[k])).toEqual([]);
    const [page, sidebar, brand, card, border, accent] = theme.preview;
    expect(tokens).toMatchObject({
      '--bg': page,
      '--sidebar': sidebar,
      '--brand': brand,
      '--surface': card,
      '--border': border,
      '--accent': accent,
      'color-scheme': theme.dark ? 'DARK' : 'LIGHT',
    });
  });

  it('gives the darker shadows to midnight, nebula and contrast only', () => {
    const dark = /((?:\[data-theme='\w+'\],?\s*)+)\{\s*--e-1/.exec(css);
    expect(dark?.[1].match(/'(\w+)'/g)).toEqual(["'midnight'", "'nebula'", "'contrast'"]);
  });
});

describe('stored theme', () => {
  it('offers exactly the themes the store accepts', () => {
    expect(THEMES.map((t) => t.id)).toEqual(THEME_IDS);
  });

  it.each([
    ['sunset', 'sunset'],
    ['veloralight', 'veloralight'],
    ['aurora', 'velora'],
    ['Sunset', 'velora'],
    ['', 'velora'],
    [null, 'velora'],
  ])('reads %j as %s', (stored, shown) => {
    expect(knownTheme(stored)).toBe(shown);
  });
});
