import { describe, expect, it } from 'vitest';
import type { Column } from '../../board/types';
import {
  CATALOGUE,
  clientSees,
  defaultWidgets,
  moveWidget,
  newWidgetId,
  readWidgets,
  toggleClientColumn,
  widgetFrom,
  type ShareWidget,
} from './widgets';

const col = (id: string, type: string, title = id): Column =>
  ({ id, board_id: 'b', title, type, settings: null, pos: 0, width: 100, hidden: 0 }) as Column;
const columns = [
  col('c1', 'text', 'Notes'),
  col('c2', 'status', 'State'),
  col('c3', 'text', 'Account owner'),
  col('c4', 'timeline', 'Plan'),
  col('c5', 'number', 'Cost'),
];
const table = (id: string, hidden: string[]): ShareWidget => ({
  id,
  kind: 'table',
  span: 4,
  hidden,
});

describe('widgets', () => {
  it('starts with one table that shows only people, status and timeline columns', () => {
    expect(defaultWidgets(columns, 'w1')).toEqual([
      {
        id: 'w1',
        kind: 'table',
        span: 4,
        title: 'Items',
        groupId: null,
        limit: null,
        hidden: ['c1', 'c5'],
      },
    ]);
  });

  it('tells a config with no list from one with an empty list', () => {
    expect(readWidgets({})).toBeNull();
    expect(readWidgets({ widgets: [] })).toEqual([]);
  });

  it('adds catalogue entries with every member, a body only on text cards', () => {
    const kpi = widgetFrom(CATALOGUE[0], 'w1');
    expect(kpi).toEqual({
      id: 'w1',
      kind: 'kpi',
      metric: 'completion',
      span: 1,
      title: 'Completion %',
      groupId: null,
      hidden: [],
      limit: null,
    });
    const text = widgetFrom(
      CATALOGUE.find((e) => e.kind === 'text')!,
      'w2',
    );
    expect(text.body).toBe('Double-click Configure to write your message.');
    expect(newWidgetId(() => 0.123456789)).toMatch(/^w[0-9a-z]{1,7}$/);
  });

  it('with no table, ticking a column adds a table of that column alone', () => {
    const next = toggleClientColumn([], columns, 'c5', true, 'w9');
    expect(next).toEqual([
      {
        id: 'w9',
        kind: 'table',
        span: 4,
        title: 'Items',
        groupId: null,
        limit: null,
        hidden: ['c1', 'c2', 'c3', 'c4'],
      },
    ]);
    expect(clientSees(next, 'c5')).toBe(true);
    expect(clientSees(next, 'c1')).toBe(false);
  });

  it('with two tables, clearing a column hides it in both and ticking shows it once', () => {
    const start = [table('a', []), { id: 'k', kind: 'kpi', span: 1 }, table('b', ['c2'])];
    const cleared = toggleClientColumn(start, columns, 'c2', false, 'x');
    expect(cleared.map((w) => w.hidden)).toEqual([['c2'], undefined, ['c2']]);
    expect(clientSees(cleared, 'c2')).toBe(false);
    const shown = toggleClientColumn(cleared, columns, 'c2', true, 'x');
    expect(shown.map((w) => w.hidden)).toEqual([[], undefined, []]);
  });

  it.each([
    ['first onto third', 'a', 'c', ['b', 'c', 'a']],
    ['third onto first', 'c', 'a', ['c', 'a', 'b']],
    ['onto itself', 'b', 'b', ['a', 'b', 'c']],
  ])('reorders: %s', (_name, drag, target, order) => {
    const list = ['a', 'b', 'c'].map((id) => ({ id, kind: 'text', span: 1 }));
    expect(moveWidget(list, drag, target).map((w) => w.id)).toEqual(order);
  });
});
