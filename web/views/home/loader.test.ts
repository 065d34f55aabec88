import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { boardRecord, emptyBundle } from '../../board/testing/fakeApi';
import type { Board } from '../../board/types';
import { api } from '../../ipc/ipc';
import { FRESH_MS, loadHome, resetHomeCache, useHomeData } from './loader';

interface Deferred {
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

let pending: Map<string, Deferred[]>;
const boards = (...ids: string[]): Board[] => ids.map((id) => boardRecord(id, `Project ${id}`));

function answer(id: string, how: 'ok' | 'gone' = 'ok') {
  const d = pending.get(id)?.shift();
  if (!d) throw new Error(`no get_board pending for ${id}`);
  if (how === 'ok') d.resolve(emptyBundle(boardRecord(id, `Project ${id}`)));
  else d.reject('That project could not be found. It may already have been purged.');
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_000_000);
  resetHomeCache();
  pending = new Map();
  vi.spyOn(api, 'getBoard').mockImplementation(
    (id: string) =>
      new Promise((resolve, reject) => {
        pending.set(id, [...(pending.get(id) ?? []), { resolve, reject }]);
      }),
  );
  vi.spyOn(api, 'listRaid').mockResolvedValue([]);
  vi.spyOn(api, 'listBaselines').mockResolvedValue([]);
  vi.spyOn(api, 'programmesList').mockResolvedValue([]);
  useBoard.setState({ boards: boards('a', 'b'), bundle: null });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the home loader', () => {
  it('fetches each board once while a load runs, and a second caller waits for it', async () => {
    const first = loadHome();
    const second = loadHome(true);
    await flush();
    expect(api.getBoard).toHaveBeenCalledTimes(2);
    answer('a');
    answer('b');
    const [one, two] = await Promise.all([first, second]);
    expect(one).toBe(two);
    expect(one?.bundles.map((b) => b.board.id)).toEqual(['a', 'b']);
  });

  it('skips a load within 5 seconds of the last one', async () => {
    const p = loadHome();
    await flush();
    answer('a');
    answer('b');
    await p;
    vi.setSystemTime(1_000_000 + FRESH_MS - 1);
    await loadHome();
    expect(api.getBoard).toHaveBeenCalledTimes(2);
    vi.setSystemTime(1_000_000 + FRESH_MS + 1);
    const again = loadHome();
    await flush();
    expect(api.getBoard).toHaveBeenCalledTimes(4);
    answer('a');
    answer('b');
    await again;
  });

  it('leaves out a board deleted meanwhile, without an error', async () => {
    const p = loadHome();
    await flush();
    answer('a');
    answer('b', 'gone');
    const data = await p;
    expect(data?.bundles.map((b) => b.board.id)).toEqual(['a']);
    expect(useHomeData.getState().programmesError).toBeNull();
  });

  it('drops a board that left the list while its bundle was on the way', async () => {
    const p = loadHome();
    await flush();
    answer('a');
    useBoard.setState({ boards: boards('b') });
    answer('b');
    expect((await p)?.bundles.map((b) => b.board.id)).toEqual(['b']);
  });

  it('shows the first bundle before the rest arrive', async () => {
    const p = loadHome();
    await flush();
    answer('b');
    await flush();
    expect(useHomeData.getState().data?.bundles.map((b) => b.board.id)).toEqual(['b']);
    answer('a');
    expect((await p)?.bundles.map((b) => b.board.id)).toEqual(['a', 'b']);
  });

  it('takes the whole board the shell read at start, and asks for it again on later loads', async () => {
    const shellBundle = emptyBundle(boardRecord('a', 'Project a'));
    useBoard.setState({ bundle: shellBundle });
    const p = loadHome();
    await flush();
    // Its card shows before any answer of Home's own.
    expect(useHomeData.getState().data?.bundles).toEqual([shellBundle]);
    expect(vi.mocked(api.getBoard).mock.calls).toEqual([['b']]);
    answer('b');
    expect((await p)?.bundles.map((b) => b.board.id)).toEqual(['a', 'b']);
    vi.setSystemTime(1_000_000 + FRESH_MS + 1);
    const again = loadHome();
    await flush();
    expect(vi.mocked(api.getBoard).mock.calls.slice(1)).toEqual([['a'], ['b']]);
    answer('a');
    answer('b');
    expect((await again)?.bundles[0]).not.toBe(shellBundle);
  });

  it('asks for the board the shell holds only its first rows of', async () => {
    useBoard.setState({ bundle: { ...emptyBundle(boardRecord('a', 'Project a')), rest: true } });
    const p = loadHome();
    await flush();
    expect(useHomeData.getState().data).toBeNull();
    expect(api.getBoard).toHaveBeenCalledTimes(2);
    answer('a');
    answer('b');
    await p;
  });

  it('reads the newest baseline and survives failures of the side data', async () => {
    vi.mocked(api.listRaid).mockImplementation((id: string) =>
      id === 'a' ? Promise.reject('locked') : Promise.resolve([{ id: 'r1', status: 'open' }]),
    );
    vi.mocked(api.listBaselines).mockResolvedValue([
      { id: 'old', name: 'First', created_at: 1 },
      { id: 'new', name: 'Second', created_at: 5 },
    ]);
    const variance = vi
      .spyOn(api, 'baselineVariance')
      .mockImplementation((id: string) => Promise.resolve({ id, rows: [], summary: {} }));
    const p = loadHome();
    await flush();
    answer('a');
    answer('b');
    await p;
    await vi.waitFor(() => expect(useHomeData.getState().data?.drift.size).toBe(2));
    const data = useHomeData.getState().data!;
    expect(variance).toHaveBeenCalledWith('new');
    expect(data.raid.get('a')).toEqual([]);
    expect(data.raid.get('b')).toHaveLength(1);
    expect(data.drift.get('a')?.baseline?.name).toBe('Second');
  });

  it('shows a failed programme list as its message', async () => {
    vi.mocked(api.programmesList).mockRejectedValue('database is locked');
    const p = loadHome();
    await flush();
    answer('a');
    answer('b');
    await p;
    await vi.waitFor(() =>
      expect(useHomeData.getState().programmesError).toBe('database is locked'),
    );
  });
});
