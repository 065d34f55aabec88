import { describe, expect, it } from 'vitest';
import type { BurndownPoint } from '../../scrum/sprints';
import { burndownShape, dayLabel } from './chartGeometry';

const frame = { width: 120, height: 110, left: 10, right: 10, top: 0, bottom: 10 };
const point = (ideal: number, actual: number | null): BurndownPoint => ({
  day: '2026-01-05',
  weekend: false,
  ideal,
  actual,
  events: [],
});

describe('burndown geometry', () => {
  it('draws the ideal as a line and the actual as steps up to the last known day', () => {
    const g = burndownShape([point(10, 10), point(5, 10), point(0, 4), point(0, null)], 10, frame);
    expect(g.ideal).toBe('M10,0 L43.3,50 L76.7,100 L110,100');
    expect(g.actual).toBe('M10,0 H43.3 V0 H76.7 V60');
    expect(g.band).toBe(33.3);
  });

  it('draws a step up for scope added above the top of the commitment, clamped to the box', () => {
    const g = burndownShape([point(8, 8), point(4, 12)], 8, frame);
    expect(g.actual).toBe('M10,0 H110 V0');
    expect(g.y(-3)).toBe(100);
  });

  it('centres a one-day sprint', () => {
    const g = burndownShape([point(0, 3)], 3, frame);
    expect([g.x(0), g.ideal, g.labels]).toEqual([60, 'M60,100', [0]]);
  });

  it.each([
    [15, [0, 3, 6, 9, 12, 14]],
    [7, [0, 1, 2, 3, 4, 5, 6]],
    [10, [0, 2, 4, 6, 8, 9]],
  ])('labels the first, the last and every ceil(n / 7)th of %i days', (n, labels) => {
    const pts = Array.from({ length: n }, () => point(0, null));
    expect(burndownShape(pts, 1, frame).labels).toEqual(labels);
  });

  it('names a day by day and short month', () => {
    expect(dayLabel('2026-03-07')).toBe('7 Mar');
  });
});
