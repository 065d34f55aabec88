// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { CellIndex } from '../../board/cellIndex';
import type { BoardBundle, Column, Item } from '../../board/types';
import { api } from '../../ipc/ipc';
import { KanbanView } from './KanbanView';

const col = (id: string, type: string, title: string, settings = {}, pos = 0): Column => ({
  id,
  board_id: 'b',
  title,
  type,
  settings,
  pos,
  width: 150,
  hidden: 0,
});
const item = (id: string, extra: Partial<Item> = {}): Item => ({
  id,
  board_id: 'b',
  group_id: 'g',
  parent_id: null,
  name: `Card ${id}`,
  pos: 0,
  created_at: 0,
  updated_at: 0,
  deleted_at: null,
  ...extra,
});

const STATUS = col('s', 'status', 'Status', {
  labels: [
    { id: 0, text: 'Not started', color: '#888' },
    { id: 1, text: 'Stuck', color: '#b00' },
    { id: 2, text: 'Working on it', color: '#a60' },
    { id: 3, text: 'Done', color: '#080' },
  ],
});

function bundle(cells: [string, unknown][], extraCols: Column[] = []): BoardBundle {
  const ids = cells.map(([id]) => id);
  return {
    board: {
      id: 'b',
      name: 'Board',
      icon: '',
      color: '',
      kind: 'project',
      description: '',
      created_at: 0,
      updated_at: 0,
      archived: 0,
    },
    groups: [{ id: 'g', board_id: 'b', title: 'Group', color: '#123456', pos: 0, collapsed: 0 }],
    columns: [STATUS, ...extraCols],
    items: [...ids.map((id) => item(id)), item('sub', { parent_id: ids[0] })],
    cells: cells.map(([id, value]) => ({ item_id: id, column_id: 's', value })),
    deps: [],
    people: [],
    automations: [],
  };
}

function dataTransfer() {
  const data: Record<string, string> = {};
  return {
    setData: (t: string, v: string) => void (data[t] = v),
    getData: (t: string) => data[t] ?? '',
    get types() {
      return Object.keys(data);
    },
    effectAllowed: '',
    dropEffect: '',
  };
}

// The store keeps a cell index beside the bundle; set both, as opening a board does.
function show(b: BoardBundle, extra: Record<string, unknown> = {}) {
  const cellIndex = CellIndex.of(b.cells);
  useBoard.setState({ bundle: b, cellIndex, ...extra } as never);
}

const lane = (key: string) => document.querySelector(`[data-lane="${key}"]`) as HTMLElement;
const card = (id: string) => document.querySelector(`[data-item-id="${id}"]`) as HTMLElement;

function drag(id: string, to: string) {
  const dt = dataTransfer();
  fireEvent.dragStart(card(id), { dataTransfer: dt });
  fireEvent.dragOver(lane(to), { dataTransfer: dt });
  fireEvent.drop(lane(to), { dataTransfer: dt });
}

let setCell: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  setCell = vi
    .spyOn(api, 'setCell')
    .mockResolvedValue({ fired: [], notifications: [], errors: [] });
  vi.spyOn(api, 'getBoard').mockImplementation(async () => useBoard.getState().bundle);
  useBoard.setState({
    boardId: 'b',
    view: 'kanban',
    toast: null,
    openItem: null,
    views: [],
    activeViewId: null,
  } as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('status lanes', () => {
  it('sorts labels into workflow lanes with the WIP count and the stuck badge', () => {
    show(
      bundle([
        ['a', { id: 0 }],
        ['b', { id: 1 }],
        ['c', { id: 2 }],
        ['d', { id: 2 }],
        ['e', { id: 2 }],
        ['f', null],
      ]),
    );
    render(<KanbanView />);
    expect(
      Array.from(document.querySelectorAll('.kb-lane-title')).map((e) => e.textContent),
    ).toEqual(['To do', 'In progress', 'Done']);
    expect(lane('work').querySelector('.kb-wip')!.textContent).toBe('WIP 4/3 · over limit');
    expect(lane('work').classList.contains('over-limit')).toBe(true);
    expect(lane('todo').textContent).toContain('Card f');
    expect(card('b').textContent).toContain('Stuck');
    expect(card('c').textContent).not.toContain('Stuck');
    expect(card('sub')).toBeNull();
    expect(card('a').style.borderLeftColor).toBe('rgb(18, 52, 86)');
  });

  it('writes the first non-stuck label of the lane, and nothing for the same lane', async () => {
    show(
      bundle([
        ['a', { id: 0 }],
        ['b', { id: 1 }],
      ]),
    );
    render(<KanbanView />);
    drag('b', 'work');
    expect(setCell).not.toHaveBeenCalled();

    drag('a', 'work');
    await waitFor(() => expect(setCell).toHaveBeenCalledWith('a', 's', { id: 2 }, 'b'));
    expect(useBoard.getState().toast).toBe('Moved to “Working on it”');
    expect(card('a').closest('[data-lane]')!.getAttribute('data-lane')).toBe('work');
  });

  it('opens a card in the drawer on click', () => {
    show(bundle([['a', { id: 0 }]]));
    render(<KanbanView />);
    fireEvent.click(card('a'));
    expect(useBoard.getState().openItem).toBe('a');
  });
});

describe('value lanes', () => {
  it('follows a chosen dropdown column and adds a card with the lane value', async () => {
    const dd = col('d', 'dropdown', 'Stage', { options: ['Design', 'Build'] }, 1);
    const b = bundle([['a', { id: 0 }]], [dd]);
    b.cells.push({ item_id: 'a', column_id: 'd', value: 'Build' });
    show(b, {
      views: [{ id: 'v', name: 'Board', kind: 'kanban', pos: 0, config: { stackBy: 'd' } }],
      activeViewId: 'v',
    });
    const create = vi.spyOn(api, 'createItem').mockResolvedValue('new');
    render(<KanbanView />);
    expect(screen.getByText('Drag cards between lanes to change their stage.')).toBeTruthy();
    expect(lane('Build').textContent).toContain('Card a');
    expect(lane('__none__')).toBeNull();

    fireEvent.click(lane('Design').querySelector('.kb-add')!);
    const field = screen.getByLabelText('New card name');
    fireEvent.change(field, { target: { value: 'Wireframes' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await waitFor(() => expect(useBoard.getState().openItem).toBe('new'));
    expect(create).toHaveBeenCalledWith('b', 'g', 'Wireframes', null);
    expect(setCell).toHaveBeenCalledWith('new', 'd', { values: ['Design'] }, 'b');
  });

  it('asks for a lane column when the board has none', async () => {
    const b = bundle([]);
    b.columns = [col('t', 'text', 'Notes')];
    show(b);
    render(<KanbanView />);
    await act(async () => {});
    expect(screen.getByText('Kanban needs a status column')).toBeTruthy();
  });
});
