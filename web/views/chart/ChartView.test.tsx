// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { CellIndex } from '../../board/cellIndex';
import type { BoardBundle, Column, Item } from '../../board/types';
import { ChartView } from './ChartView';

const STATUS: Column = {
  id: 's',
  board_id: 'b',
  title: 'Status',
  type: 'status',
  settings: { labels: [{ id: 0, text: 'Open', color: '#123456' }] },
  pos: 0,
  width: 100,
  hidden: 0,
};
const item = (id: string): Item => ({
  id,
  board_id: 'b',
  group_id: null,
  parent_id: null,
  name: id,
  pos: 0,
  created_at: 0,
  updated_at: 0,
  deleted_at: null,
});
const bundle = {
  board: { id: 'b', name: 'B' },
  groups: [],
  columns: [STATUS],
  items: [item('a'), item('b')],
  cells: [{ item_id: 'a', column_id: 's', value: { id: 0 } }],
  deps: [],
  people: [],
  automations: [],
} as unknown as BoardBundle;

let patch: ReturnType<typeof vi.fn>;

function show(charts?: unknown[]) {
  patch = vi.fn().mockResolvedValue(undefined);
  useBoard.setState({
    bundle,
    boardId: 'b',
    cellIndex: CellIndex.of(bundle.cells),
    formulas: {},
    query: '',
    views: [
      {
        id: 'v',
        board_id: 'b',
        name: 'Chart',
        kind: 'chart',
        config: charts ? { charts } : {},
        pos: 0,
      },
    ],
    activeViewId: 'v',
    patchConfig: patch,
  } as never);
  render(<ChartView />);
}

beforeEach(() => cleanup());
afterEach(() => vi.restoreAllMocks());

it('draws the built-in chart by status and saves the list with fresh ids when one is added', () => {
  show();
  const bars = [...document.querySelectorAll('.ch-bar')].map((b) => [
    b.getAttribute('data-label'),
    b.getAttribute('data-value'),
  ]);
  expect(bars).toEqual([
    ['Open', '1'],
    ['Not set', '1'],
  ]);
  fireEvent.click(screen.getByRole('button', { name: '+ Add chart' }));
  const saved = patch.mock.calls[0][0].charts as { id: string; title?: string }[];
  expect(saved).toHaveLength(2);
  expect(saved.every((c) => /^ch_[0-9a-z]{8}$/.test(c.id))).toBe(true);
  expect(new Set(saved.map((c) => c.id)).size).toBe(2);
});

it('keeps a stored chart list and saves it whole when one chart changes', () => {
  show([
    { id: 'ch_aaaaaaaa', kind: 'bar', groupBy: 's', title: 'Mine' },
    { id: 'ch_bbbbbbbb', kind: 'pie', groupBy: 'gone' },
  ]);
  expect(screen.getByText('Mine')).toBeTruthy();
  expect(screen.getByText('That column was deleted. Choose another under Configure.')).toBeTruthy();
  fireEvent.click(screen.getAllByRole('button', { name: 'Full width' })[0]);
  const saved = patch.mock.calls[0][0].charts as { id: string; wide?: boolean }[];
  expect(saved.map((c) => [c.id, c.wide ?? false])).toEqual([
    ['ch_aaaaaaaa', true],
    ['ch_bbbbbbbb', false],
  ]);
});
