// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { CellIndex } from '../../board/cellIndex';
import type { BoardBundle, Column, Person } from '../../board/types';
import { api } from '../../ipc/ipc';
import { WorkloadView } from './WorkloadView';

const col = (id: string, type: string, title: string, pos: number): Column => ({
  id,
  board_id: 'b',
  title,
  type,
  settings: {},
  pos,
  width: 100,
  hidden: 0,
});
const person = (id: string, name: string, avatar: string): Person => ({
  id,
  name,
  email: '',
  avatar,
  color: '#5B54C9',
  tz: 'UTC',
  capacity_hours: 40,
});
const item = (id: string) => ({
  id,
  board_id: 'b',
  group_id: 'g',
  parent_id: null,
  name: `Task ${id}`,
  pos: 0,
  created_at: 0,
  updated_at: 0,
  deleted_at: null,
});
const span = { from: Date.UTC(2026, 2, 2), to: Date.UTC(2026, 2, 6) };
const bundle = {
  board: { id: 'b', name: 'B' },
  groups: [],
  columns: [
    col('o', 'people', 'Owner', 0),
    col('t', 'timeline', 'Timeline', 1),
    col('h', 'number', 'Est. Hours', 2),
  ],
  items: [item('1'), item('2')],
  cells: [
    { item_id: '1', column_id: 'o', value: { ids: ['ann'] } },
    { item_id: '1', column_id: 't', value: span },
    { item_id: '1', column_id: 'h', value: 30 },
    { item_id: '2', column_id: 'o', value: { ids: ['ann'] } },
    { item_id: '2', column_id: 't', value: span },
    { item_id: '2', column_id: 'h', value: 20 },
  ],
  deps: [],
  people: [
    person('ann', '<b>Ann</b>', 'javascript:alert(1)'),
    person('bo', 'Bo', 'https://example.test/bo.png'),
  ],
  automations: [],
} as unknown as BoardBundle;

beforeEach(() => {
  useBoard.setState({
    bundle,
    boardId: 'b',
    cellIndex: CellIndex.of(bundle.cells),
    toast: null,
  } as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it('falls back to the board’s people without a roster and flags the overloaded week', async () => {
  // The items' own week is the one shown.
  vi.spyOn(Date, 'now').mockReturnValue(Date.UTC(2026, 2, 4, 12));
  const roster = vi.spyOn(api, 'rosterList').mockRejectedValue('Command roster_list not found');
  render(<WorkloadView />);
  await waitFor(() => expect(roster).toHaveBeenCalledWith('b'));
  const cards = [...document.querySelectorAll('.wl-card')];
  expect(cards.map((c) => c.getAttribute('data-person-id'))).toEqual(['ann', 'bo']);
  expect(cards[0].textContent).toContain('<b>Ann</b>');
  expect(cards[0].querySelector('.wl-pct')?.textContent).toBe('125%');
  // Only an https, blob or inline image address is loaded.
  expect([...document.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual([
    'https://example.test/bo.png',
  ]);
  expect(screen.getByText('1 over-allocated week(s)')).toBeTruthy();
  expect(document.querySelector('.wl-week')?.textContent).toContain('50h / 40h +10h');
});

it('shows the command’s own sentence when saving a person fails', async () => {
  vi.spyOn(api, 'rosterList').mockRejectedValue('Command roster_list not found');
  vi.spyOn(api, 'upsertPerson').mockRejectedValue('Command upsert_person not found');
  render(<WorkloadView />);
  fireEvent.click(screen.getAllByRole('button', { name: '✎ Edit' })[1]);
  fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
  await waitFor(() => expect(useBoard.getState().toast).toBe('Command upsert_person not found'));
  expect(screen.getByRole('dialog', { name: 'Edit person' })).toBeTruthy();
});
