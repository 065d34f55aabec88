import { describe, expect, it } from 'vitest';
import { placeAddMenu, placeMenu, pointUnder } from './menuPlacement';

describe('menu placement', () => {
  const win = { width: 1000, height: 700 };
  // height = 40 + 46 per entry, width 244, 8 px from every edge
  it.each([
    ['inside', { x: 100, y: 100 }, 7, { x: 100, y: 100 }],
    ['past the right edge', { x: 990, y: 100 }, 7, { x: 1000 - 244 - 8, y: 100 }],
    ['past the bottom', { x: 100, y: 650 }, 7, { x: 100, y: 700 - (40 + 46 * 7) - 8 }],
    ['past the top left', { x: -50, y: -20 }, 3, { x: 8, y: 8 }],
    ['taller than the window', { x: 100, y: 300 }, 20, { x: 100, y: 8 }],
  ])('%s', (_name, pt, entries, want) => {
    expect(placeMenu(pt, entries, win)).toEqual(want);
  });

  it('opens under a more button at its right edge minus the width, 4 px below', () => {
    expect(pointUnder({ right: 240, bottom: 120 })).toEqual({ x: -4, y: 124 });
    expect(placeMenu(pointUnder({ right: 240, bottom: 120 }), 7, win)).toEqual({ x: 8, y: 124 });
  });

  it('puts the add menu beside its button, 12 px inside the window, at most 254 px tall', () => {
    expect(placeAddMenu({ right: 230, top: 300 }, win)).toEqual({ x: 236, y: 300, maxHeight: 254 });
    expect(placeAddMenu({ right: 900, top: 600 }, win)).toEqual({
      x: 1000 - 288 - 12,
      y: 700 - 254 - 12,
      maxHeight: 254,
    });
    expect(placeAddMenu({ right: 230, top: 50 }, { width: 400, height: 200 })).toEqual({
      x: 400 - 288 - 12,
      y: 12,
      maxHeight: 176,
    });
  });
});
