// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { CellIndex } from '../../board/cellIndex';
import type { BoardBundle, Column, Item } from '../../board/types';
import { api } from '../../ipc/ipc';
import { CalendarView } from '../calendar/CalendarView';
import { TimelineView } from './TimelineView';

const col = (id: string, type: string, pos: number): Column => ({
  id,
  board_id: 'b',
  title: id,
  type,
  settings: {},
  pos,
  width: 0,
  hidden: 0,
});
const item = (id: string, name = id): Item => ({
  id,
  board_id: 'b',
  group_id: 'g',
  parent_id: null,
  name,
  pos: 0,
  created_at: 0,
  updated_at: 0,
  deleted_at: null,
});
const day = (d: number) => new Date(2030, 2, d).getTime();

function show(columns: Column[], items: Item[], cells: [string, string, unknown][]) {
  const b: BoardBundle = {
    board: {
      id: 'b',
      name: 'Board',
      icon: '',
      color: '',
      kind: '',
      description: '',
      created_at: 0,
      updated_at: 0,
      archived: 0,
    },
    groups: [{ id: 'g', board_id: 'b', title: 'G', color: '#00C875', pos: 0, collapsed: 0 }],
    columns,
    items,
    cells: cells.map(([item_id, column_id, value]) => ({ item_id, column_id, value })),
    deps: [],
    people: [],
    automations: [],
  };
  useBoard.setState({ bundle: b, cellIndex: CellIndex.of(b.cells) } as never);
}

let setCell: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  setCell = vi
    .spyOn(api, 'setCell')
    .mockResolvedValue({ fired: [], notifications: [], errors: [] });
  vi.spyOn(api, 'computeSchedule').mockResolvedValue(null);
  useBoard.setState({
    boardId: 'b',
    toast: null,
    query: '',
    views: [],
    activeViewId: null,
    schedule: null,
    formulas: {},
  } as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('timeline empty states', () => {
  it('asks for a timeline column even when a date column holds dates', () => {
    show([col('d', 'date', 1)], [item('a')], [['a', 'd', { date: day(3) }]]);
    render(<TimelineView />);
    screen.getByText('Add a Timeline column to use the Gantt view.');
  });

  it('offers to show all items when nothing shown is marked; marks hidden by the search count', () => {
    show(
      [col('t', 'timeline', 1)],
      [item('a', 'Alpha'), item('b', 'Beta')],
      [
        ['a', 't', { from: day(3), to: day(4) }],
        ['b', 't', { from: day(5), to: day(6), critical: true }],
      ],
    );
    useBoard.setState({ query: 'alpha' } as never);
    render(<TimelineView />);
    expect(document.querySelectorAll('g.tl-item')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Critical path (1)' }));
    screen.getByText('No items are marked as critical path.');
    fireEvent.click(screen.getByRole('button', { name: 'Show all items' }));
    expect(document.querySelectorAll('g.tl-item')).toHaveLength(1);
  });
});

describe('timeline marks and text', () => {
  beforeEach(() => {
    show(
      [col('t', 'timeline', 1)],
      [item('a', '<img src=x onerror=alert(1)> Plan')],
      [['a', 't', { from: day(3), to: day(4), slack: 2, pinned: false }]],
    );
  });

  it('draws names as text, never markup', () => {
    render(<TimelineView />);
    expect(document.querySelector('.tl-name-text')?.textContent).toBe(
      '<img src=x onerror=alert(1)> Plan',
    );
    expect(document.querySelector('img')).toBeNull();
    expect(document.querySelector('g.tl-item title')?.textContent).toMatch(
      /^<img src=x onerror=alert\(1\)> Plan — drag to move/,
    );
  });

  it.each([
    [false, 'critical', 'Marked as critical path'],
    [true, 'milestone', 'Marked as key milestone'],
  ])('right-click with shift %s flips %s and keeps the other keys', async (shift, key, toast) => {
    render(<TimelineView />);
    const bar = document.querySelector('g.tl-item') as Element;
    await act(async () => {
      fireEvent.contextMenu(bar, { shiftKey: shift });
    });
    expect(setCell).toHaveBeenCalledWith(
      'a',
      't',
      { from: day(3), to: day(4), slack: 2, pinned: false, [key]: true },
      'b',
    );
    expect(useBoard.getState().toast).toBe(toast);
  });
});

describe('timeline drag', () => {
  it('resizes by whole days, shows the new length while dragging, and writes once on release', async () => {
    show(
      [col('t', 'timeline', 1)],
      [item('a', 'Plan')],
      [['a', 't', { from: day(3), to: day(4), milestone: true }]],
    );
    render(<TimelineView />);
    const scroll = document.querySelector('.tl-scroll')!;
    const grip = document.querySelector('.tl-grip')!;
    const label = () => document.querySelector('.tl-label-text')!.textContent;
    expect(label()).toBe('2d');
    // week zoom: 11.2 px a day
    fireEvent.pointerDown(grip, { button: 0, clientX: 100 });
    fireEvent.pointerMove(scroll, { clientX: 100 + 3 * 11.2 });
    expect(label()).toBe('5d');
    expect(setCell).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.pointerUp(scroll, { clientX: 100 + 3 * 11.2 });
    });
    expect(setCell).toHaveBeenCalledTimes(1);
    expect(setCell).toHaveBeenCalledWith(
      'a',
      't',
      { from: day(3), to: day(7), milestone: true },
      'b',
    );
    // The stored value redraws the bar and its label.
    expect(label()).toBe('5d');
  });

  it('writes nothing for less than half a day, and puts the drawing back', () => {
    show([col('t', 'timeline', 1)], [item('a')], [['a', 't', { from: day(3), to: day(4) }]]);
    render(<TimelineView />);
    const scroll = document.querySelector('.tl-scroll')!;
    const label = () => document.querySelector('.tl-label-text')!.textContent;
    fireEvent.pointerDown(document.querySelector('.tl-grip')!, { button: 0, clientX: 100 });
    fireEvent.pointerMove(scroll, { clientX: 100 + 4 * 11.2 });
    expect(label()).toBe('6d');
    fireEvent.pointerUp(scroll, { clientX: 103 });
    expect(label()).toBe('2d');
    expect(document.querySelector('.tl-label title')?.textContent).toBe('a');
    fireEvent.pointerDown(document.querySelector('rect.tl-bar')!, { button: 0, clientX: 100 });
    fireEvent.pointerMove(scroll, { clientX: 105 });
    fireEvent.pointerLeave(scroll, { clientX: 105 });
    expect(setCell).not.toHaveBeenCalled();
    expect(document.querySelector('g.tl-item')!.getAttribute('transform')).toBeNull();
  });
});

describe('calendar', () => {
  it('shows three labels and the count of the rest in the month, names as text', () => {
    const items = [1, 2, 3, 4, 5].map((n) => item(`i${n}`, `<b>Task ${n}</b>`));
    show(
      [col('d', 'date', 1), col('t', 'timeline', 2)],
      [...items, item('late')],
      [
        ...items.map((it): [string, string, unknown] => [it.id, 'd', { date: day(3) }]),
        // a date wins over the timeline's end
        ['late', 'd', { date: day(3) }],
        ['late', 't', { from: day(1), to: day(5) }],
      ],
    );
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2030, 2, 10));
    try {
      render(<CalendarView />);
    } finally {
      vi.useRealTimers();
    }
    const cell = (d: number) => document.querySelector(`.cal-cell[data-day="2030-3-${d}"]`)!;
    expect(cell(3).querySelectorAll('.cal-pill')).toHaveLength(3);
    expect(cell(3).querySelector('.cal-more')?.textContent).toBe('+3 more');
    expect(cell(5).querySelectorAll('.cal-pill')).toHaveLength(0);
    expect(cell(3).querySelector('.cal-pill-name')?.textContent).toBe('<b>Task 1</b>');
    expect(cell(3).querySelector('b b')).toBeNull();
  });
});
