// @vitest-environment jsdom
// Mirror links written through the board store against an in-memory backend.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetBoardTimers, useBoard } from './board';
import { applyMatches, dryRunMatch, MATCH_BY_NAME, refreshMirrorValues } from './mirrorResolve';
import { clearBoardCache, setBoardLoader } from '../registry/host';
import { api } from '../ipc/ipc';
import type { BoardBundle } from './types';
import { column, group, installFakeApi, item, type FakeBackend } from './testing/fakeApi';

const initial = useBoard.getState();
let fb: FakeBackend;
const s = () => useBoard.getState();

const STATUS = column('st', 'status', 1, {
  title: 'Status',
  settings: {
    labels: [
      { id: 0, text: 'Open', color: '#888' },
      { id: 1, text: 'Done', color: '#0a0' },
    ],
  },
});

const link = (itemId: string, extra: Record<string, unknown> = {}) => ({
  auto: true,
  boardId: 'src',
  boardName: 'Source',
  colId: 'st',
  colTitle: 'Status',
  display: 'Open',
  itemId,
  itemName: 'alpha',
  matchKey: 'alpha',
  ...extra,
});

beforeEach(async () => {
  vi.useFakeTimers();
  localStorage.clear();
  resetBoardTimers();
  useBoard.setState(initial, true);
  fb = installFakeApi();
  clearBoardCache();
  setBoardLoader((id) => api.getBoard(id) as Promise<BoardBundle>);
  fb.addBoard({
    id: 'src',
    groups: [group('sg', 1, { board_id: 'src' })],
    columns: [{ ...STATUS, board_id: 'src' }],
    items: [
      item('s1', 'sg', 1, { name: 'alpha', board_id: 'src' }),
      item('s2', 'sg', 2, { name: ' BETA ', board_id: 'src' }),
    ],
    cells: [
      { item_id: 's1', column_id: 'st', value: { id: 1 } },
      { item_id: 's2', column_id: 'st', value: { id: 0 } },
    ],
  });
  fb.addBoard({
    id: 'b1',
    groups: [group('g1', 1)],
    columns: [column('m', 'mirror', 1, { title: 'Mirror' })],
    items: [
      item('l1', 'g1', 1, { name: 'Alpha' }),
      item('l2', 'g1', 2, { name: 'beta' }),
      item('l3', 'g1', 3, { name: 'Gamma' }),
    ],
    cells: [
      // picked by hand, pointing elsewhere
      { item_id: 'l1', column_id: 'm', value: link('s2', { auto: false, display: 'Open' }) },
      // linked earlier by matching, no longer matching anything
      { item_id: 'l3', column_id: 'm', value: link('s1') },
    ],
  });
  await s().loadBoard('b1');
  await vi.advanceTimersByTimeAsync(1);
});

afterEach(() => {
  resetBoardTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const request = {
  boardId: 'src',
  matchLocalColId: MATCH_BY_NAME,
  matchForeignColId: MATCH_BY_NAME,
  ci: true,
  trim: true,
};
const cell = (id: string) => s().cellIndex.get(id, 'm') as Record<string, unknown> | null;

describe('applyMatches', () => {
  it('keeps hand-picked cells when asked, links the rest and clears what no longer matches', async () => {
    const result = await dryRunMatch(request);
    expect(result.matched.map((m) => [m.itemId, m.target?.id])).toEqual([
      ['l1', 's1'],
      ['l2', 's2'],
    ]);
    const kept = await applyMatches('m', { mirrorColId: 'st' }, result, { clearUnmatched: true });
    expect(kept).toEqual({ written: 1, skippedManual: 1, cleared: 1 });
    expect(cell('l1')?.itemId).toBe('s2');
    expect(cell('l2')).toMatchObject({
      itemId: 's2',
      display: 'Open',
      auto: true,
      matchKey: 'beta',
    });
    expect(cell('l3')).toBeNull();

    const replaced = await applyMatches('m', { mirrorColId: 'st' }, result, { keepManual: false });
    expect(replaced).toEqual({ written: 1, skippedManual: 0, cleared: 0 });
    expect(cell('l1')).toMatchObject({ itemId: 's1', display: 'Done', auto: true });
    // Unchanged values are not written again, and never land on the undo stack.
    const calls = fb.callsOf('setCell').length;
    await applyMatches('m', { mirrorColId: 'st' }, result, { keepManual: false });
    expect(fb.callsOf('setCell').length).toBe(calls);
    expect(s().undoStack).toEqual([]);
  });

  it('lets a hand choice win over a match and skips listed items', async () => {
    const result = await dryRunMatch(request);
    const r = await applyMatches('m', { mirrorColId: 'st' }, result, {
      keepManual: false,
      choices: { l2: 's1', l3: 's2' },
      skip: ['l3'],
    });
    expect(r.written).toBe(2);
    expect(cell('l2')).toMatchObject({ itemId: 's1', matchKey: '(chosen)' });
    expect(cell('l3')?.itemId).toBe('s1');
  });

  it('names what is missing', async () => {
    await expect(dryRunMatch({ ...request, boardId: '' })).rejects.toThrow(
      'Choose a project to match against.',
    );
    await expect(dryRunMatch({ ...request, boardId: 'nope' })).rejects.toThrow(
      'That project could not be loaded.',
    );
  });
});

describe('refreshMirrorValues', () => {
  it('follows renames and changed values, marks deleted sources, and rewrites nothing else', async () => {
    const src = fb.bundles.get('src')!;
    src.items[0].name = 'Alpha renamed';
    src.cells[0].value = { id: 0 };
    src.items = src.items.filter((i) => i.id !== 's2');
    expect(await refreshMirrorValues('m')).toBe(2);
    expect(cell('l3')).toMatchObject({ itemName: 'Alpha renamed', display: 'Open', itemId: 's1' });
    expect(cell('l1')).toMatchObject({ display: '(source deleted)', itemId: 's2' });
    expect(await refreshMirrorValues('m')).toBe(0);
  });

  it('leaves cells alone when their source board cannot be read', async () => {
    fb.failing.set('getBoard', 'gone');
    expect(await refreshMirrorValues('m')).toBe(0);
    expect(cell('l1')?.display).toBe('Open');
  });
});
