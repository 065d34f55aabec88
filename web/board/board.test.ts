// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../ipc/ipc';
import { useBoard } from './board';
import { boardRecord, emptyBundle } from './testing/fakeApi';

const board = (id: string, archived: 0 | 1 = 0) => boardRecord(id, id, archived);
const bundle = (id: string) => emptyBundle(board(id));

beforeEach(() => {
  localStorage.clear();
  useBoard.setState({ boardId: null, bundle: null, view: 'home', loading: true, toast: null });
});
afterEach(() => vi.restoreAllMocks());

describe('board store start-up', () => {
  it('opens the stored board when it is live, else the first live board', async () => {
    vi.spyOn(api, 'listBoards').mockResolvedValue([board('gone', 1), board('b1'), board('b2')]);
    const get = vi.spyOn(api, 'getBoard').mockImplementation(async (id) => bundle(id));
    localStorage.setItem('velora.lastBoardId', 'b2');
    await useBoard.getState().init();
    expect(useBoard.getState()).toMatchObject({ boardId: 'b2', view: 'home', loading: false });
    expect(get).toHaveBeenCalledTimes(1);

    localStorage.setItem('velora.lastBoardId', 'gone');
    await useBoard.getState().init();
    expect(useBoard.getState().boardId).toBe('b1');
    expect(useBoard.getState().archivedBoards.map((b) => b.id)).toEqual(['gone']);
  });

  it('ends loading with a toast when the boards cannot be listed', async () => {
    vi.spyOn(api, 'listBoards').mockRejectedValue('Command list_boards not found');
    await useBoard.getState().init();
    expect(useBoard.getState()).toMatchObject({
      loading: false,
      boardId: null,
      toast: 'Could not load boards: Command list_boards not found',
    });
  });

  it('closes the board for application pages only', () => {
    useBoard.setState({ boardId: 'b1', bundle: bundle('b1') });
    useBoard.getState().setView('kanban');
    expect(useBoard.getState().boardId).toBe('b1');
    useBoard.getState().setView('notes');
    expect(useBoard.getState()).toMatchObject({ boardId: null, bundle: null, view: 'notes' });
  });
});
