import { expect, it } from 'vitest';
import { monthGrid } from './monthGrid';

it.each<[string, number, number, number, number, number]>([
  // month, year, month index, weeks, first shown day, last shown day
  ['February 2027 starts on a Monday and fills four weeks', 2027, 1, 4, 1, 28],
  ['March 2026 starts on a Sunday and needs six weeks', 2026, 2, 6, 23, 5],
  ['December 2026 starts on a Tuesday', 2026, 11, 5, 30, 3],
])('%s', (_, year, month, weeks, firstDay, lastDay) => {
  const grid = monthGrid(year, month);
  expect(grid).toHaveLength(weeks);
  expect(grid[0]![0]!.day).toBe(firstDay);
  expect(grid.at(-1)!.at(-1)!.day).toBe(lastDay);
  expect(new Date(grid[0]![0]!.start).getDay()).toBe(1);
  expect(grid.flat().filter((d) => d.inMonth)).toHaveLength(new Date(year, month + 1, 0).getDate());
});
