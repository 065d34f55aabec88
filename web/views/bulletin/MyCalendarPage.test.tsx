// @vitest-environment jsdom
import { expect, it } from 'vitest';
import { normalise_announcement, normalise_task } from '../../team-server/bulletinRecords';
import type { MyWorkItem } from '../home/mywork';
import { calendarEntries } from './MyCalendarPage';

it('gathers my dated tasks, events and items, earliest first', () => {
  const tasks = [
    { id: 't1', title: 'Mine', assignee_id: 'me', due_at: 3000000000000, status: 'done' },
    { id: 't2', title: 'Not mine', assignee_id: 'bo', due_at: 3000000000000 },
    { id: 't3', title: 'Undated', assignee_id: 'me' },
  ].map(normalise_task);
  const events = [
    { id: 'a1', title: 'Party', kind: 'celebration', event_at: 2000000000000 },
    { id: 'a2', title: 'No date', kind: 'event' },
  ].map(normalise_announcement);
  const items = [
    {
      boardId: 'b',
      boardName: 'Alpha',
      item: { id: 'i1', name: 'Launch' },
      status: { id: 1, text: 'Stuck', color: '#C0262D' },
      due: 2500000000000,
      done: false,
    },
  ] as unknown as MyWorkItem[];
  const shown = calendarEntries(tasks, 'me', events, items).map(({ text, tip, done, color }) => ({
    text,
    tip,
    done,
    color,
  }));
  expect(shown).toEqual([
    { text: '🎉 Party', tip: 'Party', done: false, color: '#6366F1' },
    { text: '◆ Launch', tip: 'Alpha · Item · Stuck', done: false, color: '#C0262D' },
    { text: '✓ Mine', tip: 'Task: Mine', done: true, color: 'var(--brand)' },
  ]);
});
