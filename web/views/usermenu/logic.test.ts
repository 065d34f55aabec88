import { describe, expect, it } from 'vitest';
import { THEMES } from '../../ui/themes';
import { menuInitials, swatchBackground } from './logic';

describe('menuInitials', () => {
  it.each([
    ['Ann Lee', 'ann@example.test', 'AL'],
    ['ann  lee-smith', '', 'AL'],
    ['Cher', 'c@example.test', 'CH'],
    ['', 'bob@example.test', 'BO'],
    ['', 'ann.lee@example.test', 'AL'],
    ['  ', 'j_doe@example.test', 'JD'],
    ['Émile Zola', '', 'ÉZ'],
    ['', '', '?'],
  ])('%j with %j → %s', (name, email, want) => {
    expect(menuInitials(name, email)).toBe(want);
  });
});

it("draws a swatch from the theme's sidebar, brand and accent colours", () => {
  const velora = THEMES.find((t) => t.id === 'velora')!;
  expect(swatchBackground(velora)).toBe(
    'linear-gradient(135deg, #09101A 0% 45%, #2F9BE8 45% 72%, #22C3CF 72% 100%)',
  );
});
