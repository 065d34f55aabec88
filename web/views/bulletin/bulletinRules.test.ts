import { describe, expect, it } from 'vitest';
import { normalise_announcement, normalise_task } from '../../team-server/bulletinRecords';
import {
  announcementsShown,
  dueFromDay,
  dueLabel,
  kindOf,
  taskCounts,
  taskFilterOf,
  tasksShown,
} from './bulletinRules';

const at = (y: number, m: number, d: number, h = 0) => new Date(y, m - 1, d, h).getTime();

describe('due labels', () => {
  const now = at(2026, 3, 10, 9);
  it.each<[string, number | null, string]>([
    ['no date', null, 'No date'],
    ['today at 17:00', at(2026, 3, 10, 17), 'Today'],
    ['earlier today', at(2026, 3, 10, 1), 'Today'],
    ['yesterday evening', at(2026, 3, 9, 23), 'Overdue · 9 Mar'],
    ['tomorrow just after midnight', at(2026, 3, 11, 0), 'Tomorrow'],
    ['later', at(2026, 4, 2, 17), '2 Apr'],
  ])('%s', (_, due, label) => {
    expect(dueLabel(due, now)).toBe(label);
  });

  it('stores a picked day at 17:00 local time', () => {
    expect(dueFromDay('2026-03-10')).toBe(at(2026, 3, 10, 17));
    expect(dueFromDay('')).toBeNull();
  });
});

describe('announcements', () => {
  const list = [
    { id: 'old-pinned', kind: 'notice', pinned: true, created_at: 1, read: true },
    { id: 'new-event', kind: 'event', created_at: 30, read: false },
    { id: 'mid-policy', kind: 'policy', created_at: 20, read: false, ack_required: true },
    { id: 'acked', kind: 'odd', created_at: 10, read: true, ack_required: true, acked: true },
  ].map(normalise_announcement);
  const ids = (f: Parameters<typeof announcementsShown>[1]) =>
    announcementsShown(list, f).map((a) => a.id);

  it.each<[Parameters<typeof announcementsShown>[1], string[]]>([
    ['all', ['old-pinned', 'new-event', 'mid-policy', 'acked']],
    ['unread', ['new-event', 'mid-policy']],
    ['ack', ['mid-policy']],
    ['kind:event', ['new-event']],
  ])('filter %s, pinned first then newest', (filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });

  it('an unknown kind reads as a notice', () => {
    expect(kindOf('odd')).toMatchObject({ label: 'Notice', color: '#64748B' });
  });
});

describe('task lists', () => {
  const tasks = [
    { id: 'mine-late', creator_id: 'b', assignee_id: 'me', due_at: 300 },
    { id: 'mine-soon', creator_id: 'me', assignee_id: 'me', due_at: 100 },
    { id: 'mine-undated', creator_id: 'b', assignee_id: 'me' },
    { id: 'sent', creator_id: 'me', assignee_id: 'b', due_at: 200 },
    { id: 'done-old', assignee_id: 'me', status: 'done', completed_at: 5 },
    { id: 'done-new', assignee_id: 'me', completed_at: 9 },
    { id: 'others', creator_id: 'b', assignee_id: 'c', due_at: 50 },
  ].map(normalise_task);

  it.each<[string, boolean, string[]]>([
    ['mine', false, ['mine-soon', 'mine-late', 'mine-undated']],
    ['sent', false, ['sent']],
    [
      'all',
      false,
      ['others', 'mine-soon', 'sent', 'mine-late', 'mine-undated', 'done-old', 'done-new'],
    ],
    ['mine', true, ['done-new', 'done-old']],
  ])('filter %s, completed %s', (filter, completed, expected) => {
    const shown = tasksShown(tasks, 'me', taskFilterOf(filter), completed).map((t) => t.id);
    expect(shown).toEqual(expected);
  });

  it('counts each chip and reads an unknown filter as mine', () => {
    expect(taskCounts(tasks, 'me')).toEqual({ mine: 3, sent: 1, all: 7, done: 2 });
    expect(taskFilterOf('weird')).toBe('mine');
  });

  it('reads short priorities and second times', () => {
    const t = normalise_task({ priority: 'crit', due_at: 1700000000 });
    expect(t.priority).toBe('critical');
    expect(t.due_at).toBe(1700000000000);
    expect(normalise_task({ priority: 'urgent' }).priority).toBe('medium');
  });
});
