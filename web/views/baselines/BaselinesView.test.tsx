// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { CellIndex } from '../../board/cellIndex';
import type { BoardBundle } from '../../board/types';
import { api } from '../../ipc/ipc';
import { BaselinesView } from './BaselinesView';

const bundle = {
  board: { id: 'b', name: 'B' },
  groups: [],
  columns: [],
  items: [],
  cells: [],
  deps: [],
  people: [],
  automations: [],
} as unknown as BoardBundle;

const D = (n: number) => Date.UTC(2026, 2, n);
const variance = {
  baseline_id: 'b1',
  rows: [
    {
      item_id: 'i1',
      state: 'late',
      name: '<img src=x onerror=alert(1)>',
      renamed: null,
      baseline_start: D(2),
      baseline_end: D(6),
      current_start: D(2),
      current_end: D(9),
      status_from: '',
      status_to: '',
    },
  ],
};

beforeEach(() => {
  useBoard.setState({ bundle, boardId: 'b', cellIndex: CellIndex.of([]), toast: null } as never);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it('opens comparing the only baseline with the current plan, fetching its answer once', async () => {
  vi.spyOn(api, 'listBaselines').mockResolvedValue([
    { id: 'b1', name: 'Kick-off', note: '', column_id: 'c', created_at: D(1), items: 1 },
  ]);
  const fetch = vi.spyOn(api, 'baselineVariance').mockResolvedValue(variance);
  render(<BaselinesView />);
  const row = await screen.findByText('+3d late');
  expect(row.closest('tr')?.textContent).toContain('<img src=x onerror=alert(1)>');
  expect(document.querySelector('img')).toBeNull();
  expect(fetch).toHaveBeenCalledTimes(1);
  expect(fetch).toHaveBeenCalledWith('b1');
  expect((screen.getByLabelText('Plan B') as HTMLSelectElement).value).toBe('cur');
});

it('shows the command’s own sentence when the answer fails', async () => {
  vi.spyOn(api, 'listBaselines').mockResolvedValue([
    { id: 'b1', name: 'Kick-off', note: '', column_id: 'c', created_at: D(1), items: 1 },
  ]);
  vi.spyOn(api, 'baselineVariance').mockRejectedValue('That baseline no longer exists.');
  render(<BaselinesView />);
  await waitFor(() => expect(useBoard.getState().toast).toBe('That baseline no longer exists.'));
  expect(screen.getByText('Loading comparison…')).toBeTruthy();
});
