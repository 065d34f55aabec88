// @vitest-environment jsdom
// Opening a long board on its plain table: drawn from the first rows, the whole board swapped in
// after, an edit made meanwhile kept, and every other opening read whole as before.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetBoardTimers, useBoard } from '../board';
import { column, group, installFakeApi, item, type FakeBackend } from '../testing/fakeApi';
import type { BoardBundle } from '../types';
import { resetViewLoads } from './viewActions';
import { FIRST_ROWS } from './boardActions';
import { api } from '../../ipc/ipc';

const initial = useBoard.getState();
const s = () => useBoard.getState();
let fb: FakeBackend;

// The next whole read is taken as the backend answers it, and held until released.
function holdWholeRead(): () => void {
  let release!: () => void;
  const gate = new Promise<void>((r) => (release = r));
  const real = vi.mocked(api.getBoard).getMockImplementation()!;
  vi.mocked(api.getBoard).mockImplementationOnce(async (id: string) => {
    const answer = await real(id);
    await gate;
    return answer;
  });
  return release;
}

// Every bundle the store held while `run` went on.
async function bundlesDuring(run: () => Promise<void>): Promise<BoardBundle[]> {
  const seen: BoardBundle[] = [];
  const stop = useBoard.subscribe((st) => {
    if (st.bundle && seen[seen.length - 1] !== st.bundle) seen.push(st.bundle);
  });
  await run();
  await vi.advanceTimersByTimeAsync(17);
  stop();
  return seen;
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetBoardTimers();
  resetViewLoads();
  useBoard.setState(initial, true);
  // As opening a project from an application page leaves it.
  useBoard.setState({ view: 'table' });
  fb = installFakeApi();
  const long = Array.from({ length: FIRST_ROWS + 10 }, (_, i) => item(`a${i}`, 'g1', i + 1));
  fb.addBoard({
    id: 'b1',
    groups: [group('g1', 1), group('g2', 2)],
    columns: [column('tx', 'text', 1)],
    items: [...long, item('c', 'g2', 1)],
    cells: [{ item_id: 'a0', column_id: 'tx', value: 'first' }],
  });
  fb.views.push(
    { id: 't', board_id: 'b1', name: 'Table', kind: 'table', config: {}, pos: 1 },
    { id: 'k', board_id: 'b1', name: 'Board', kind: 'kanban', config: {}, pos: 2 },
  );
});

afterEach(() => {
  resetBoardTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('first rows', () => {
  it('draws the table from the first rows, then the whole board, and only then the rest', async () => {
    const release = holdWholeRead();
    const opening = s().loadBoard('b1');
    await vi.advanceTimersByTimeAsync(50);

    const b = s().bundle!;
    expect([b.rest, b.items.length, b.counts]).toEqual([true, FIRST_ROWS, { g1: 60, g2: 1 }]);
    expect([s().loading, s().view, s().boardId]).toEqual([false, 'table', 'b1']);
    expect(s().cell('a0', 'tx')).toBe('first');
    // The whole board is asked for once the first rows are in; the figures wait for it.
    expect(fb.calls.map((c) => c.cmd).filter((c) => c.startsWith('getBoard'))).toEqual([
      'getBoardFirstRows',
      'getBoard',
    ]);
    for (const cmd of ['updateCounts', 'runDateAutomations']) expect(fb.callsOf(cmd)).toEqual([]);
    // A row moved now would be numbered among the rows drawn only.
    await s().reorderItem('a1', 'g1', null);
    expect(fb.callsOf('reorderItems')).toEqual([]);

    release();
    await opening;
    expect(s().bundle!.rest).toBeUndefined();
    expect(s().bundle!.items).toHaveLength(FIRST_ROWS + 11);
    expect(
      s()
        .rowsFor('g2')
        .map((i) => i.id),
    ).toEqual(['c']);
    for (const cmd of ['updateCounts', 'runDateAutomations'])
      expect(fb.callsOf(cmd)).toHaveLength(1);
  });

  it('keeps an edit made while the rest was read: the board is read again', async () => {
    const release = holdWholeRead();
    const opening = s().loadBoard('b1');
    await vi.advanceTimersByTimeAsync(50);
    expect(s().bundle!.rest).toBe(true);
    // The held read already holds the board as it was before this edit.
    await s().setCell('a1', 'tx', 'typed');
    release();
    await opening;
    expect(fb.callsOf('getBoard')).toHaveLength(2);
    expect(s().bundle!.rest).toBeUndefined();
    expect(s().cell('a1', 'tx')).toBe('typed');
    expect(s().bundle!.items).toHaveLength(FIRST_ROWS + 11);
  });

  it.each([
    ['a board opening on another view', () => fb.views.reverse().forEach((v, i) => (v.pos = i))],
    ['a filtered table', () => (fb.views[0].config = { filters: [{ col: 'tx', op: 'is' }] })],
    ['a sorted table', () => (fb.views[0].config = { sorts: [{ col: 'tx', dir: 'asc' }] })],
    ['a search', () => useBoard.setState({ query: 'a1' })],
    ['a failed first read', () => fb.failing.set('getBoardFirstRows', 'broken')],
    ['a short board', () => (fb.bundles.get('b1')!.items.length = FIRST_ROWS)],
  ])('reads %s whole, never showing part of it', async (_, arrange) => {
    arrange();
    const seen = await bundlesDuring(() => s().loadBoard('b1'));
    expect(seen.length).toBeGreaterThan(0);
    expect(seen.filter((b) => b.rest === true)).toEqual([]);
    expect(s().bundle!.items.length).toBe(fb.bundles.get('b1')!.items.length);
  });

  it('reads whole a board opened with a read of its own, or opened again', async () => {
    for (const open of [
      () => s().loadBoard('b1', api.getBoard('b1') as Promise<BoardBundle>),
      () => s().loadBoard('b1'),
    ]) {
      const seen = await bundlesDuring(open);
      expect(seen.filter((b) => b.rest === true)).toEqual([]);
    }
    expect(fb.callsOf('getBoardFirstRows')).toEqual([]);
  });
});
