import { expect, it } from 'vitest';
import { groupOf, taskStatus } from './myWorkRows';

const now = new Date(2026, 2, 10, 15).getTime();
const at = (d: number, h = 0) => new Date(2026, 2, d, h).getTime();

it.each<[string, number | null, string]>([
  ['yesterday late', at(9, 23), 'overdue'],
  ['earlier today', at(10, 1), 'week'],
  ['six days on', at(16, 23), 'week'],
  ['a week on', at(17), 'later'],
  ['undated', null, 'later'],
])('%s falls in %s', (_, due, group) => {
  expect(groupOf(due, now)).toBe(group);
});

it('reads "todo" as not started and unknown statuses the same', () => {
  expect(taskStatus('todo').text).toBe('Not started');
  expect(taskStatus('odd').text).toBe('Not started');
  expect(taskStatus('review')).toMatchObject({ text: 'In review', color: '#6D4AD6' });
});
