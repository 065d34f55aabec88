// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BoardBundle, Column } from '../../board/types';
import { type RegistryBoard, RegistryBoardProvider } from '../context';
import { AddColumnMenu, ColumnMenu, SectionMenu } from '../registry';
import { placeMenu } from '../settings';
import {
  addLabel,
  formulaState,
  linkDoneLabel,
  linkStatusColumn,
  nextAgg,
  removeLabel,
  renameLabel,
  toggleDefaultLabel,
} from '../settingsLogic';
import { boardRow } from './fixtures';

afterEach(cleanup);

const column = (
  id: string,
  title: string,
  type: string,
  settings: Record<string, unknown> = {},
): Column => ({
  id,
  board_id: 'b1',
  title,
  type,
  settings,
  pos: 0,
  width: 0,
  hidden: 0,
});

describe('settings changes keep the other members', () => {
  const base = {
    labels: [
      { id: 0, text: 'A', color: '#111111' },
      { id: 1, text: 'B', color: '#222222' },
      { id: 5, text: 'C', color: '#333333' },
    ],
    defaultLabelId: 1,
    agg: 'sum',
  };

  it.each([
    [
      'adds a label after the highest id',
      addLabel(base).labels,
      [...base.labels, { id: 6, text: 'New label', color: '#A8B23C' }],
    ],
    [
      'adds id 0 to an empty list',
      addLabel({}).labels,
      [{ id: 0, text: 'New label', color: '#2F8F4E' }],
    ],
    [
      'saves a blank text as Label',
      renameLabel(base, 0, '  ').labels,
      [{ ...base.labels[0], text: 'Label' }, base.labels[1], base.labels[2]],
    ],
  ])('%s', (_name, got, want) => {
    expect(got).toEqual(want);
  });

  it('removing the default label clears the default', () => {
    const out = removeLabel(base, 1);
    expect(out).toEqual({ labels: [base.labels[0], base.labels[2]], agg: 'sum' });
    expect(removeLabel(base, 0).defaultLabelId).toBe(1);
  });

  it('toggles the default label', () => {
    expect(toggleDefaultLabel(base, 5).defaultLabelId).toBe(5);
    expect('defaultLabelId' in toggleDefaultLabel(base, 1)).toBe(false);
  });

  it('cycles the summary from none back to auto', () => {
    let s: Record<string, unknown> = {};
    const seen: unknown[] = [];
    for (let i = 0; i < 7; i++) {
      s = nextAgg(s);
      seen.push(s.agg);
    }
    expect(seen).toEqual(['sum', 'avg', 'min', 'max', 'count', 'none', 'auto']);
  });

  it('links a date to a status label as text, and Off removes both', () => {
    const linked = linkDoneLabel(linkStatusColumn({ x: 1 }, 'c-st'), 3);
    expect(linked).toEqual({ x: 1, statusColumn: 'c-st', doneLabel: '3' });
    expect(linkStatusColumn(linked, null)).toEqual({ x: 1 });
    expect(linkDoneLabel(linked, null)).toEqual({ x: 1, statusColumn: 'c-st' });
  });

  it.each([
    ['', { kind: 'blank' }],
    ['{Budget} * {hours}', { kind: 'valid' }],
    ['{name} & {Item}', { kind: 'valid' }],
    ['{Budget} * {Hours} + {Nope}', { kind: 'unknown', names: ['Hours', 'Nope'] }],
    ['{Budget} *', { kind: 'invalid', error: 'Unexpected end of formula' }],
  ])('formula %j is %j', (src, state) => {
    const cols = [column('c1', 'Budget', 'number'), column('c2', 'hours', 'number')];
    expect(formulaState(src, src.includes('Nope') ? cols.slice(0, 1) : cols, 'f')).toEqual(state);
  });
});

describe('menu placement', () => {
  const view = { width: 1000, height: 800 };
  it.each([
    [
      { x: 100, y: 100 },
      { width: 240, height: 300 },
      { left: 100, top: 100, maxHeight: 690 },
    ],
    [
      { x: 900, y: 100 },
      { width: 240, height: 300 },
      { left: 750, top: 100, maxHeight: 690 },
    ],
    [
      { x: 0, y: 700 },
      { width: 240, height: 300 },
      { left: 10, top: 376, maxHeight: 414 },
    ],
    [
      { x: 0, y: 300 },
      { width: 240, height: 600 },
      { left: 10, top: 190, maxHeight: 600 },
    ],
    [
      { x: 0, y: 700 },
      { width: 240, height: 900 },
      { left: 10, top: 10, maxHeight: 780 },
    ],
  ])('%j of %j', (point, size, place) => {
    expect(placeMenu(point, size, view)).toEqual(place);
  });
});

function bundleWith(columns: Column[]): BoardBundle {
  return {
    board: boardRow(),
    groups: [
      { id: 'g1', board_id: 'b1', title: 'Todo', color: '#5B54C9', pos: 0, collapsed: 0 },
      { id: 'g2', board_id: 'b1', title: 'Done', color: '#2F6FB5', pos: 1, collapsed: 0 },
    ],
    columns,
    items: [],
    cells: [],
    deps: [],
    people: [],
    automations: [],
  };
}

function renderWith(board: RegistryBoard, ui: React.ReactElement) {
  return render(<RegistryBoardProvider value={board}>{ui}</RegistryBoardProvider>);
}

describe('column menu', () => {
  it('edits labels into the stored label shape', () => {
    const status = column('c-st', 'Status', 'status', {
      labels: [
        { id: 0, text: 'Open', color: '#8A94A6' },
        { id: 1, text: 'Done', color: '#368151' },
      ],
      agg: 'count',
    });
    const setColumnSettings = vi.fn();
    renderWith(
      { bundle: bundleWith([status]), setColumnSettings },
      <ColumnMenu column={status} x={10} y={10} onClose={() => {}} />,
    );
    fireEvent.click(screen.getByText('Edit labels & colours'));
    const texts = screen.getAllByLabelText('Label text');
    fireEvent.blur(texts[0], { target: { value: ' Backlog ' } });
    fireEvent.click(screen.getAllByTitle('Set as default for new items')[1]);
    fireEvent.click(screen.getAllByTitle('Pick a colour')[0]);
    fireEvent.click(screen.getByLabelText('#0EA5E9'));
    fireEvent.click(screen.getByText('Add label'));
    expect(setColumnSettings.mock.calls.map((c) => c[1])).toEqual([
      {
        labels: [
          { id: 0, text: 'Backlog', color: '#8A94A6' },
          status.settings!.labels![1 as never],
        ],
        agg: 'count',
      },
      { ...status.settings, defaultLabelId: 1 },
      {
        labels: [
          { id: 0, text: 'Open', color: '#0EA5E9' },
          { id: 1, text: 'Done', color: '#368151' },
        ],
        agg: 'count',
      },
      {
        labels: [
          { id: 0, text: 'Open', color: '#8A94A6' },
          { id: 1, text: 'Done', color: '#368151' },
          { id: 2, text: 'New label', color: '#7FA83C' },
        ],
        agg: 'count',
      },
    ]);
    expect(setColumnSettings.mock.calls.every((c) => c[0] === 'c-st')).toBe(true);
  });

  it('saves the number format choices at once', () => {
    const num = column('c-n', 'Cost', 'number', { agg: 'sum' });
    const setColumnSettings = vi.fn();
    renderWith(
      { bundle: bundleWith([num]), setColumnSettings },
      <ColumnMenu column={num} x={0} y={0} onClose={() => {}} />,
    );
    fireEvent.click(screen.getByText('Unit & format'));
    fireEvent.click(screen.getByText('hrs'));
    fireEvent.click(screen.getByText('After — 85 hrs'));
    fireEvent.click(screen.getByText('85.00'));
    fireEvent.click(screen.getByText('Avg'));
    fireEvent.click(screen.getByText('1250'));
    expect(setColumnSettings.mock.calls.map((c) => c[1])).toEqual([
      { agg: 'sum', unit: 'hrs' },
      { agg: 'sum', unitPos: 'suffix' },
      { agg: 'sum', decimals: 2 },
      { agg: 'avg' },
      { agg: 'sum', thousands: false },
    ]);
  });

  it('saves only the text in the box on Enter or on leaving it, never a text typed earlier', () => {
    const budget = column('c-b', 'Budget', 'number');
    const f = column('c-f', 'Total', 'formula', { src: '', format: 'currency' });
    const setColumnSettings = vi.fn();
    renderWith(
      { bundle: bundleWith([budget, f]), setColumnSettings },
      <ColumnMenu column={f} x={0} y={0} onClose={() => {}} />,
    );
    fireEvent.click(screen.getByText('Edit formula'));
    const box = screen.getByLabelText('Formula');
    fireEvent.change(box, { target: { value: '{Budget}' } });
    expect(screen.getByRole('status').textContent).toBe(
      'Formula is valid — press Enter or leave the box to save.',
    );
    fireEvent.change(box, { target: { value: '{Budget} * {Hours}' } });
    expect(screen.getByRole('status').textContent).toBe('Unknown column: Hours');
    fireEvent.change(box, { target: { value: '{Budget} * 2' } });
    expect(setColumnSettings).not.toHaveBeenCalled();
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(screen.getByRole('status').textContent).toBe('Formula is valid — saved.');
    fireEvent.blur(box);
    fireEvent.change(box, { target: { value: '{Budget} *' } });
    expect(screen.getByRole('status').textContent).toBe('Unexpected end of formula');
    fireEvent.blur(box);
    expect(setColumnSettings.mock.calls.map((c) => c[1])).toEqual([
      { src: '{Budget} * 2', format: 'currency' },
      { src: '{Budget} *', format: 'currency' },
    ]);
    fireEvent.click(screen.getByText('Functions (203)'));
    fireEvent.change(screen.getByPlaceholderText('Search functions…'), {
      target: { value: 'workday' },
    });
    expect(screen.getAllByRole('button').filter((b) => b.title.startsWith('WORKDAY')).length).toBe(
      1,
    );
  });

  it('links a date column to a status label', () => {
    const st = column('c-st', 'Stage', 'status', {
      labels: [
        { id: 0, text: 'Open' },
        { id: 7, text: 'Shipped' },
      ],
    });
    const due = column('c-d', 'Due', 'date', {});
    const setColumnSettings = vi.fn();
    const { rerender } = renderWith(
      { bundle: bundleWith([st, due]), setColumnSettings },
      <ColumnMenu column={due} x={0} y={0} onClose={() => {}} />,
    );
    fireEvent.click(screen.getByText('Link to status'));
    fireEvent.click(screen.getByText('Stage'));
    expect(setColumnSettings).toHaveBeenLastCalledWith('c-d', { statusColumn: 'c-st' });
    const linked = { ...due, settings: { statusColumn: 'c-st' } };
    rerender(
      <RegistryBoardProvider value={{ bundle: bundleWith([st, linked]), setColumnSettings }}>
        <ColumnMenu column={linked} x={0} y={0} onClose={() => {}} />
      </RegistryBoardProvider>,
    );
    fireEvent.click(screen.getByText('Shipped'));
    expect(setColumnSettings).toHaveBeenLastCalledWith('c-d', {
      statusColumn: 'c-st',
      doneLabel: '7',
    });
  });

  it('cycles the summary and resets the width', () => {
    const text = column('c-t', 'Notes', 'text', { agg: 'none' });
    const setColumnSettings = vi.fn();
    const setColumnWidth = vi.fn();
    const onClose = vi.fn();
    renderWith(
      { bundle: bundleWith([text]), setColumnSettings, setColumnWidth },
      <ColumnMenu column={text} x={0} y={0} onClose={onClose} />,
    );
    fireEvent.click(screen.getByText('Summary: none'));
    expect(setColumnSettings).toHaveBeenCalledWith('c-t', { agg: 'auto' });
    fireEvent.click(screen.getByText('Reset width'));
    expect(setColumnWidth).toHaveBeenCalledWith('c-t', 160);
    expect(onClose).toHaveBeenCalled();
  });
});

describe('add column menu', () => {
  it('adds a column of the chosen type with its default settings', () => {
    const addColumn = vi.fn();
    renderWith(
      { bundle: bundleWith([]), addColumn },
      <AddColumnMenu x={0} y={0} onClose={() => {}} />,
    );
    fireEvent.change(screen.getByPlaceholderText('Search column types…'), {
      target: { value: 'drop' },
    });
    fireEvent.click(screen.getByText(/Dropdown/));
    expect(addColumn).toHaveBeenCalledWith('Dropdown', 'dropdown', {
      options: ['Option A', 'Option B'],
      multi: false,
    });
    fireEvent.change(screen.getByPlaceholderText('Search column types…'), {
      target: { value: 'zzz' },
    });
    expect(screen.getByText('No match')).toBeTruthy();
  });
});

describe('section menu', () => {
  it('adds a section just below this one', async () => {
    const bundle = bundleWith([]);
    const board: RegistryBoard = {
      bundle,
      addGroup: vi.fn(async () => 'g-new'),
      reorderGroup: vi.fn(),
    };
    renderWith(
      board,
      <SectionMenu groupId="g1" x={0} y={0} itemIds={[]} allSelected={false} onClose={() => {}} />,
    );
    await act(async () => {
      fireEvent.click(screen.getByText('Add section below'));
    });
    expect(board.addGroup).toHaveBeenCalledWith('New section');
    expect(board.reorderGroup).toHaveBeenCalledWith('g-new', 'g2');
  });

  it('asks before deleting, naming the items', async () => {
    const confirm = vi.fn(async () => true);
    const removeGroup = vi.fn();
    renderWith(
      { bundle: bundleWith([]), confirm, removeGroup },
      <SectionMenu
        groupId="g1"
        x={0}
        y={0}
        itemIds={['a', 'b']}
        allSelected={false}
        onClose={() => {}}
      />,
    );
    await act(async () => {
      fireEvent.click(screen.getByText('Delete section'));
    });
    expect(confirm).toHaveBeenCalledWith('Delete “Todo” and its 2 items?', {
      body: 'Its items go to the project recycle bin.',
      confirmText: 'Delete section',
      danger: true,
    });
    expect(removeGroup).toHaveBeenCalledWith('g1');
  });
});
