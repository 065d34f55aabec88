// Every text a cell draws, against the background it is drawn on, meets WCAG AA (4.5:1) in
// every theme, worked out from the theme tokens.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { THEMES } from './themes';

const css = readFileSync(new URL('./themes.css', import.meta.url), 'utf8').replace(
  /\/\*[\s\S]*?\*\//g,
  '',
);
const cellsCss = readFileSync(new URL('../registry/cells.css', import.meta.url), 'utf8');

function tokens(id: string): Record<string, string> {
  const rules = css.matchAll(new RegExp(`\\[data-theme='${id}'\\]\\s*\\{([^}]*)\\}`, 'g'));
  return Object.fromEntries(
    [...rules]
      .flatMap((m) => m[1].split(';'))
      .map((d) => d.split(':').map((s) => s.trim()))
      .filter((p) => p.length === 2 && p[0].startsWith('--'))
      .map(([k, v]) => [k, v.toLowerCase()]),
  );
}

type Rgb = [number, number, number];

function hex(v: string): Rgb {
  const h = v.replace('#', '');
  const full = h.length === 3 ? [...h].map((c) => c + c).join('') : h.slice(0, 6);
  return [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16)) as Rgb;
}

// A token's colour, following var() references within the theme.
function colour(t: Record<string, string>, name: string): Rgb {
  const v = t[name];
  if (v === undefined) throw new Error(`${name} is not defined`);
  const ref = /^var\((--[\w-]+)\)$/.exec(v);
  return ref ? colour(t, ref[1]) : hex(v);
}

// color-mix(in srgb, a p%, b), as the browser mixes it.
const mix = (a: Rgb, p: number, b: Rgb): Rgb => a.map((c, i) => c * p + b[i] * (1 - p)) as Rgb;

function luminance([r, g, b]: Rgb): number {
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrast(a: Rgb, b: Rgb): number {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

// The share of the brand colour in the filled part of the timeline pill, read from its rule.
const pillShare =
  Number(/--vx-done:\s*color-mix\(in srgb, var\(--brand[^)]*\) (\d+)%/.exec(cellsCss)?.[1]) / 100;

describe('cell text contrast', () => {
  it('reads the pill mix from the style sheet', () => {
    expect(pillShare).toBeGreaterThan(0);
  });

  for (const theme of THEMES) {
    it(`${theme.id}: every cell text reaches 4.5:1 on its background`, () => {
      const t = tokens(theme.id);
      const c = (n: string) => colour(t, n);
      const track = c('--vx-track');
      const pairs: [string, Rgb, Rgb][] = [
        ['text on a cell', c('--text'), c('--surface')],
        ['text on a hovered or striped cell', c('--text'), c('--surface-2')],
        ['secondary text on a cell', c('--text-2'), c('--surface')],
        ['faint text on a cell', c('--text-faint'), c('--surface')],
        ['link on a cell', c('--link'), c('--surface')],
        ['timeline pill, empty part', c('--text'), track],
        ['timeline pill, filled part', c('--text'), mix(c('--brand'), pillShare, track)],
      ];
      const low = pairs
        .map(([what, fg, bg]) => [what, Math.round(contrast(fg, bg) * 100) / 100] as const)
        .filter(([, ratio]) => ratio < 4.5);
      expect(low).toEqual([]);
    });
  }
});
