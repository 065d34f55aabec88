// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { boardRecord, emptyBundle } from '../../board/testing/fakeApi';
import { testItem } from '../../board/testing/records';
import type { BoardBundle } from '../../board/types';
import { api } from '../../ipc/ipc';
import { GlobalSearch, SEARCH_PLACEHOLDER, Snippet } from './GlobalSearch';

const roadmap: BoardBundle = {
  ...emptyBundle(boardRecord('b1', 'Roadmap')),
  items: [testItem('i1', { board_id: 'b1', name: 'Survey the site' })],
};
const other: BoardBundle = {
  ...emptyBundle(boardRecord('b2', 'Warehouse')),
  items: [testItem('w1', { board_id: 'b2', name: 'Forklift licence' })],
};

let search: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  sessionStorage.clear();
  search = vi.fn(async () => [] as unknown[]);
  vi.spyOn(api, 'search').mockImplementation(search as never);
  vi.spyOn(api, 'notesList').mockResolvedValue([]);
  vi.spyOn(api, 'getBoard').mockImplementation(async (id: string) =>
    id === 'b2' ? other : roadmap,
  );
  useBoard.setState({
    boards: [roadmap.board, other.board],
    boardId: 'b1',
    bundle: roadmap,
    view: 'table',
    openItem: null,
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const field = () => screen.getByPlaceholderText(SEARCH_PLACEHOLDER) as HTMLInputElement;
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const settle = () => act(() => vi.advanceTimersByTimeAsync(200));

describe('searching', () => {
  it('sends one search 140 ms after the last key, with the trimmed text', async () => {
    render(<GlobalSearch />);
    for (const t of ['f', 'fo', 'for', ' fork ']) {
      type(t);
      await act(() => vi.advanceTimersByTimeAsync(100));
    }
    expect(search).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(40));
    expect(search.mock.calls).toEqual([['fork']]);
  });

  it("still lists the open board's items when the server search fails offline", async () => {
    search.mockRejectedValue(new Error('Cannot reach the team server'));
    render(<GlobalSearch />);
    type('SURVEY');
    await settle();
    expect(screen.getByText('Survey the site')).toBeTruthy();
    expect(screen.getByText('Roadmap')).toBeTruthy();
  });

  it('shows No results, and closes on Escape and on a press outside', async () => {
    render(
      <div>
        <GlobalSearch />
        <p>outside</p>
      </div>,
    );
    type('nothing like it');
    await settle();
    expect(screen.getByText('No results')).toBeTruthy();
    fireEvent.keyDown(field(), { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.focus(field());
    expect(screen.getByRole('listbox')).toBeTruthy();
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('focuses the field on Ctrl+K and Cmd+K before any other handler', async () => {
    const later = vi.fn();
    window.addEventListener('keydown', later);
    render(<GlobalSearch />);
    for (const mod of [{ ctrlKey: true }, { metaKey: true }]) {
      field().blur();
      fireEvent.keyDown(window, { key: 'k', ...mod });
      expect(document.activeElement).toBe(field());
    }
    expect(later).not.toHaveBeenCalled();
    expect(screen.getByRole('listbox')).toBeTruthy();
    window.removeEventListener('keydown', later);
    await settle();
  });
});

describe('snippets', () => {
  it('are text with only the marked parts highlighted', () => {
    const { container } = render(
      <Snippet
        text={'<img src=x onerror="alert(1)"><b>bold</b> [[mark]]fox&nbsp;den[[/mark]] <i>end'}
      />,
    );
    expect(container.querySelectorAll('img, b, i, script')).toHaveLength(0);
    expect([...container.querySelectorAll('mark')].map((m) => m.textContent)).toEqual(['fox den']);
    expect(container.textContent).toBe('bold fox den end');
  });
});

describe('choosing', () => {
  it('opens an item of another board from Home in the table with its panel', async () => {
    search.mockResolvedValue([
      {
        kind: 'item',
        item_id: 'w1',
        name: 'Forklift licence',
        board_id: 'b2',
        board_name: 'Warehouse',
      },
    ]);
    useBoard.getState().setView('home');
    render(<GlobalSearch />);
    type('fork');
    await settle();
    fireEvent.keyDown(field(), { key: 'ArrowDown' });
    fireEvent.keyDown(field(), { key: 'Enter' });
    await settle();
    const s = useBoard.getState();
    expect([s.view, s.boardId, s.openItem]).toEqual(['table', 'b2', 'w1']);
    expect(JSON.parse(localStorage.getItem('velora.topsearch.recent')!)[0]).toMatchObject({
      kind: 'i',
      id: 'w1',
      boardId: 'b2',
    });
  });

  it('keeps a query typed twice once, and fills the field from a recent query', async () => {
    search.mockResolvedValue([{ item_id: 'i1', name: 'Survey the site', board_id: 'b1' }]);
    render(<GlobalSearch />);
    for (let n = 0; n < 2; n++) {
      type('');
      type('survey');
      await settle();
      fireEvent.click(screen.getByText('Survey the site'));
      await settle();
    }
    expect(JSON.parse(localStorage.getItem('velora.topsearch.queries')!)).toEqual(['survey']);
    type('');
    fireEvent.focus(field());
    fireEvent.click(screen.getByText('survey'));
    expect(field().value).toBe('survey');
    await settle();
  });

  it.each([
    ['a note', { kind: 'note', id: 'n7', title: 'Kick-off' }, 'notes', ['velora.note-open', 'n7']],
    [
      'a forum thread',
      { kind: 'reply', id: 'r1', thread_id: 't3', title: 'Kick-off thread' },
      'forum',
      ['velora.forum-open', 't3'],
    ],
    ['a task', { kind: 'task', id: 't1', title: 'Kick-off call' }, 'tasks', null],
  ] as const)('goes to %s', async (_n, result, view, session) => {
    search.mockResolvedValue([result]);
    const opened = vi.fn();
    window.addEventListener('velora:forum-open', opened);
    render(<GlobalSearch />);
    type('kick');
    await settle();
    fireEvent.click(screen.getByText(result.title));
    await settle();
    expect(useBoard.getState().view).toBe(view);
    if (session) expect(sessionStorage.getItem(session[0])).toBe(session[1]);
    expect(opened).toHaveBeenCalledTimes(view === 'forum' ? 1 : 0);
    window.removeEventListener('velora:forum-open', opened);
  });
});
