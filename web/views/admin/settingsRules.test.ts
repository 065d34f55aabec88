import { describe, expect, it } from 'vitest';
import { edit_minutes, moderator_rows, retention_days } from './settingsRules';

describe('chat and forum settings', () => {
  it.each([
    ['1441', null],
    ['1440', 1440],
    ['12.6', 13],
    ['0', 0],
    ['-1', null],
    ['', null],
    ['soon', null],
  ])('edit window %j → %j', (text, want) => {
    expect(edit_minutes(text)).toBe(want);
  });

  it.each([
    ['0', 0],
    ['30.4', 30],
    ['100000', 100000],
    ['-0.6', null],
    ['', null],
    ['Infinity', null],
  ])('retention %j → %j', (text, want) => {
    expect(retention_days(text)).toBe(want);
  });

  it('lists moderators first, then by name, keeping names that hold the search', () => {
    const people = [
      { id: '1', name: 'zoe Hart', role: 'editor' },
      { id: '2', name: 'Adam Hall', role: 'viewer' },
      { id: '3', name: 'Mia Stone', role: 'editor' },
      { id: '4', name: 'Ben Hale', role: 'admin' },
    ];
    expect(moderator_rows(people, ['3', '1'], '').map((p) => p.id)).toEqual(['3', '1', '2', '4']);
    expect(moderator_rows(people, ['3'], ' HA ').map((p) => p.id)).toEqual(['2', '4', '1']);
  });
});
