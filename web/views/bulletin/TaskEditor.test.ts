import { expect, it } from 'vitest';
import { assigneeChoices } from './TaskEditor';

it('offers the user first, then connections, then the current assignee marked as a stranger', () => {
  const me = { id: 'u1', name: 'Ann' };
  const people = [me, { id: 'u2', name: 'Bo' }, { id: 'u3', name: 'Cy' }];
  const choices = assigneeChoices(me, people, new Set(['u2']), { id: 'u4', name: 'Di' });
  expect(choices.map((c) => c.label)).toEqual(['Ann (me)', 'Bo', 'Di (not a connection)']);
  // Assigned to a connection already listed: no duplicate.
  expect(assigneeChoices(me, people, new Set(['u2']), { id: 'u2', name: 'Bo' })).toHaveLength(2);
});
