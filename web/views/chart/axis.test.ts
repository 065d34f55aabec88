import { describe, expect, it } from 'vitest';
import { axisScale } from './axis';

describe('axisScale', () => {
  it.each([
    // max, whole, ticks
    [3, true, [0, 1, 2, 3]],
    [1, true, [0, 1]],
    [2, true, [0, 1, 2]],
    [5, true, [0, 2, 4, 6]],
    [7, true, [0, 2, 4, 6, 8]],
    [10, true, [0, 5, 10]],
    [100, true, [0, 25, 50, 75, 100]],
    [0, true, [0, 1]],
    [-4, true, [0, 1]],
    [Number.NaN, true, [0, 1]],
    [3, false, [0, 1, 2, 3]],
    [1, false, [0, 0.25, 0.5, 0.75, 1]],
    [0.3, false, [0, 0.1, 0.2, 0.3]],
    [25000, false, [0, 10000, 20000, 30000]],
    [12.5, false, [0, 5, 10, 15]],
  ])('%d (whole: %s) ticks at %j', (max, whole, ticks) => {
    const scale = axisScale(max, whole);
    expect(scale.ticks).toEqual(ticks);
    expect(scale.top).toBe(ticks[ticks.length - 1]);
  });

  it('always reaches the highest value with at most five ticks', () => {
    for (const whole of [true, false]) {
      for (let max = 0.05; max < 5000; max *= 1.37) {
        const { top, ticks } = axisScale(max, whole);
        expect(top).toBeGreaterThanOrEqual(max);
        expect(ticks.length).toBeLessThanOrEqual(5);
        if (whole) expect(ticks.every(Number.isInteger)).toBe(true);
      }
    }
  });
});
