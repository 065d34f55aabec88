// A small board and document for the writer's tests.
import { boardRecord, column, emptyBundle, group, item } from '../board/testing/fakeApi';
import type { BoardBundle } from '../board/types';
import type { DocField, WriterDocument } from './model';

const day = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d);
export const NOW = Date.UTC(2026, 11, 14, 9);

export function fixtureBundle(): BoardBundle {
  const b = emptyBundle(boardRecord('b1', 'Alpha'));
  b.groups = [group('g1', 1, { title: 'Build' }), group('g0', 0, { title: 'Plan' })];
  const labels = [
    { id: 1, text: 'Working on it' },
    { id: 2, text: 'Done' },
    { id: 3, text: 'Signed off' },
  ];
  b.columns = [
    column('st', 'status', 0, { title: 'Status', settings: { labels } }),
    column('note', 'text', 1, { title: 'Note' }),
    column('own', 'people', 2, { title: 'Owner' }),
    column('tl', 'timeline', 3, { title: 'Timeline' }),
    column('due', 'date', 4, { title: 'Due' }),
    column('extra', 'date', 5, { title: 'Extra' }),
  ];
  b.items = [
    item('a', 'g1', 0),
    item('b', 'g0', 1),
    item('c', 'g0', 0),
    item('gone', 'g0', 2, { deleted_at: 1 }),
  ];
  b.people = [
    { id: 'p1', name: 'Ann', email: '', avatar: '', color: '', tz: '', capacity_hours: 0 },
    { id: 'p2', name: 'Bo', email: '', avatar: '', color: '', tz: '', capacity_hours: 0 },
  ];
  const cell = (item_id: string, column_id: string, value: unknown) => ({
    item_id,
    column_id,
    value,
  });
  b.cells = [
    cell('a', 'st', { id: 2 }),
    cell('b', 'st', { id: 3 }),
    cell('c', 'st', { id: 1 }),
    cell('gone', 'st', { id: 1 }),
    cell('gone', 'tl', { from: day(2026, 1, 1), to: day(2026, 1, 2) }),
    cell('a', 'own', { ids: ['p1', 'p2'] }),
    cell('b', 'own', { ids: ['p1'] }),
    cell('c', 'tl', { from: day(2026, 12, 10), to: day(2026, 12, 12) }),
    cell('a', 'tl', { from: day(2026, 12, 14), to: day(2026, 12, 14), milestone: true }),
    cell('a', 'due', { date: day(2026, 12, 20) }),
    cell('b', 'due', { date: day(2027, 1, 3) }),
    cell('c', 'note', 'first <b>draft</b>'),
  ];
  return b;
}

let n = 0;
export function field(
  kind: DocField['kind'],
  label: string,
  value = '',
  extra: Partial<DocField> = {},
): DocField {
  n += 1;
  return { id: `f${n}`, kind, label, value, ...extra };
}

export function fixtureDoc(sections: { title: string; fields: DocField[] }[]): WriterDocument {
  return {
    id: 'doc_1',
    boardId: 'b1',
    boardName: 'Alpha',
    templateId: 'custom',
    title: 'Status Report',
    reference: 'R-1',
    version: '2',
    status: 'For approval',
    paper: 'A4',
    accent: '#2f6feb',
    createdAt: NOW,
    updatedAt: NOW,
    sections: sections.map((s, i) => ({ id: `s${i}`, ...s })),
    file: null,
    draft: true,
  };
}
