// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BoardBundle, CellValue, Column } from '../../board/types';
import { formulaDisplay, formulaValue } from '../linkedCells';
import { type RegistryBoard, RegistryBoardProvider } from '../context';
import { tickerRunning } from '../parts';
import { columnTypes, formatFormulaValue, placePopup } from '../registry';
import { boardRow } from './fixtures';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const column = (
  type: string,
  settings: Record<string, unknown> = {},
  id = `c-${type}`,
  title = type,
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

function bundleWith(columns: Column[], cells: BoardBundle['cells'] = []): BoardBundle {
  return {
    board: boardRow(),
    groups: [],
    columns,
    items: [
      {
        id: 'i1',
        board_id: 'b1',
        group_id: null,
        parent_id: null,
        name: 'Alpha',
        pos: 0,
        created_at: 0,
        updated_at: 0,
        deleted_at: null,
      },
      {
        id: 'i2',
        board_id: 'b1',
        group_id: null,
        parent_id: null,
        name: 'Beta',
        pos: 1,
        created_at: 0,
        updated_at: 0,
        deleted_at: null,
      },
    ],
    cells,
    deps: [],
    people: [],
    automations: [],
  };
}

function cell(
  type: string,
  value: CellValue,
  opts: { col?: Column; board?: RegistryBoard; onChange?: (v: CellValue) => void } = {},
) {
  const col = opts.col ?? column(type, columnTypes[type]?.defaultSettings ?? {});
  const onChange = vi.fn(opts.onChange ?? (() => {}));
  const Cell = columnTypes[type]!.Cell;
  const board = opts.board ?? { bundle: bundleWith([col]) };
  const utils = render(
    <RegistryBoardProvider value={board}>
      <Cell value={value} col={col} itemId="i1" people={[]} onChange={onChange} />
    </RegistryBoardProvider>,
  );
  return { ...utils, onChange };
}

describe('link cells', () => {
  it.each([
    [{ url: 'example.com', label: 'Site' }, 'https://example.com'],
    [{ url: 'mailto:x', label: 'x' }, 'https://mailto:x'],
  ])('open %j at %s', (value, href) => {
    cell('link', value);
    expect(screen.getByRole('link').getAttribute('href')).toBe(href);
  });

  it.each(['javascript://%0aalert(1)', 'file:///etc/passwd'])(
    'show %s as text, never as a link',
    (url) => {
      const g = globalThis as { __VELORA_HOST__?: unknown };
      const openUrl = vi.fn();
      g.__VELORA_HOST__ = { invoke: vi.fn(), opener: { openUrl } };
      cell('link', { url, label: url });
      expect(screen.queryByRole('link')).toBeNull();
      fireEvent.click(screen.getByText(url));
      expect(openUrl).not.toHaveBeenCalled();
      delete g.__VELORA_HOST__;
    },
  );

  it('commits typed text as url and label, and clears on right-click', () => {
    const { onChange } = cell('link', null);
    fireEvent.click(screen.getByText('—'));
    const input = screen.getByRole('textbox');
    fireEvent.change(input, { target: { value: 'velora.test' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith({ url: 'velora.test', label: 'velora.test' });
    cleanup();
    const second = cell('link', { url: 'a.test', label: 'A' });
    fireEvent.contextMenu(screen.getByRole('link'));
    expect(second.onChange).toHaveBeenCalledWith(null);
  });
});

describe('inline editors', () => {
  it.each([
    ['12.5', 12.5],
    ['1,234.5', 1234.5],
    ['  ', null],
  ])('a number typed as %j commits %j', (typed, committed) => {
    const { onChange } = cell('number', null);
    fireEvent.click(screen.getByText('—'));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: typed } });
    fireEvent.blur(screen.getByRole('textbox'));
    expect(onChange).toHaveBeenCalledWith(committed);
  });

  it.each([
    ['number', '1,234.5 hrs', '“1,234.5 hrs” is not a number. Type digits only, such as 1234.5.'],
    ['link', 'not a url at all', '“not a url at all” is not a link.'],
  ])('a %s cell keeps its value for %j and says why in the editor', (type, typed, why) => {
    const { onChange } = cell(type, null);
    fireEvent.click(screen.getByText('—'));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: typed } });
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    fireEvent.blur(screen.getByRole('textbox'));
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toContain(why);
  });

  it('Escape leaves a text cell unchanged', () => {
    const { onChange } = cell('text', 'old');
    fireEvent.click(screen.getByText('old'));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'new' } });
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' });
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByText('old')).toBeTruthy();
  });
});

describe('formula cells', () => {
  // The cell's own result beside the backend's (the store value); either engine's error wins,
  // so the cell shows what sorting, filters and totals read.
  const err = (m: string | RegExp) => ({ error: m });
  const text = (t: string) => ({ text: t });
  it.each([
    [
      'a formula only this engine reads',
      '2^3',
      err("unexpected '^' at 1"),
      err("unexpected '^' at 1"),
    ],
    ['the same signed in (no backend result)', '2^3', null, text('8')],
    ['a blank formula', '', err('unexpected end of formula'), err('unexpected end of formula')],
    ['a blank formula signed in', '  ', null, text('—')],
    ['an error of this engine only', '1/0', 0, err('Divide by zero')],
    ['errors of both: this engine first', '{Nope} + 1', err('x'), err(/^Unknown column "Nope"/)],
    ['values of both agree', '1+1', 2, text('2')],
  ])('%s', (_name, src, store, shown) => {
    const f = column('formula', { src });
    cell('formula', store as CellValue, { col: f });
    const total = formulaValue(bundleWith([f]), f, 'i1', undefined, store as CellValue);
    if ('error' in shown) {
      const el = screen.getByText('#ERROR');
      expect(el.title).toMatch(shown.error);
      // Totals read what the cell shows.
      expect(total).toEqual({ error: el.title });
    } else {
      expect(screen.queryByText('#ERROR')).toBeNull();
      expect(screen.getByText(shown.text)).toBeTruthy();
      expect(formatFormulaValue(total, undefined)).toBe(shown.text);
    }
  });

  it.each([
    [
      'own error first',
      { value: null, error: 'Divide by zero' },
      { error: 'b' },
      { error: 'Divide by zero' },
    ],
    ['a backend error over an own value', { value: 8 }, { error: 'b' }, { error: 'b' }],
    ['own value over a backend value', { value: 8 }, 3, { text: '8' }],
    ['backend value without an own result', null, 2.5, { text: '2.5' }],
    ['nothing at all', null, null, { text: '—' }],
  ])('%s', (_name, own, store, shown) => {
    expect(formulaDisplay(own, store as CellValue, undefined)).toEqual(shown);
  });

  it('evaluates over the stored cells of the item', () => {
    const budget = column('number', {}, 'c-b', 'Budget');
    const due = column('date', {}, 'c-d', 'Due');
    const f = column(
      'formula',
      { src: '{Budget} * 2 & " by " & TEXT({Due} + 1, "dd/mm")' },
      'c-f',
      'Calc',
    );
    const stored = new Map<string, CellValue>([
      ['i1\u0000c-b', 21],
      ['i1\u0000c-d', { date: new Date(2026, 8, 14).getTime() }],
    ]);
    cell('formula', null, {
      col: f,
      board: {
        bundle: bundleWith([budget, due, f]),
        stored: (i, c) => stored.get(`${i}\u0000${c}`) ?? null,
      },
    });
    expect(screen.getByText('42 by 15/09/2026')).toBeTruthy();
  });

  it('shows #ERROR with the message as its title', () => {
    const f = column('formula', { src: '{Nope} + 1' });
    cell('formula', null, { col: f });
    const el = screen.getByText('#ERROR');
    expect(el.title).toMatch(/^Unknown column "Nope"/);
  });
});

describe('label, rating and progress cells', () => {
  it.each([
    ['an empty status', 'status', null, undefined],
    ['an empty priority', 'priority', null, undefined],
    ['a label that no longer exists', 'status', { id: 99 }, undefined],
    ['a status column without labels', 'status', { id: 4 }, {}],
  ])('%s is shown empty, not as the first label', (_, type, value, settings) => {
    cell(type, value, settings ? { col: column(type, settings) } : {});
    expect(screen.getByLabelText('Empty').textContent).toBe('');
    expect(document.querySelectorAll('.vx-chip:not(.vx-chip-empty)')).toHaveLength(0);
  });

  it('a pick in an empty status writes id and text', () => {
    const { onChange } = cell('status', null);
    fireEvent.click(screen.getByLabelText('Empty'));
    fireEvent.click(screen.getByText('Blocked'));
    expect(onChange).toHaveBeenCalledWith({ id: 2, text: 'Blocked' });
  });

  it('clicking the current star clears the rating', () => {
    const { onChange } = cell('rating', { value: 3 });
    fireEvent.click(screen.getByLabelText('3 stars'));
    fireEvent.click(screen.getByLabelText('5 stars'));
    expect(onChange.mock.calls).toEqual([[{ value: 0 }], [{ value: 5 }]]);
  });

  it.each([
    ['ArrowRight', false, 41],
    ['ArrowUp', true, 50],
    ['ArrowDown', true, 30],
    ['Home', false, 0],
    ['End', false, 100],
  ])('progress key %s (shift %s) writes %i', (key, shiftKey, percent) => {
    const { onChange } = cell('progress', { percent: 40 });
    fireEvent.keyDown(screen.getByRole('slider'), { key, shiftKey });
    expect(onChange).toHaveBeenCalledWith({ percent });
  });

  it('progress keys that change nothing write nothing', () => {
    const { onChange } = cell('progress', { percent: 100 });
    fireEvent.keyDown(screen.getByRole('slider'), { key: 'ArrowRight' });
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('timeline cells', () => {
  const jan = (d: number) => new Date(2026, 0, d).getTime();

  it('a start after the end clears the end; an end before the start is ignored', () => {
    const { onChange } = cell('timeline', { from: jan(5), to: jan(8), critical: true });
    fireEvent.click(screen.getByTitle(/click to edit dates/));
    const [start, end] = screen.getAllByLabelText(/date/i).filter((e) => e.tagName === 'INPUT');
    fireEvent.change(start, { target: { value: '2026-01-10' } });
    expect(onChange).toHaveBeenLastCalledWith({ from: jan(10), to: null, critical: true });
    fireEvent.change(end, { target: { value: '2026-01-09' } });
    expect(onChange).toHaveBeenCalledTimes(1);
    fireEvent.change(end, { target: { value: '2026-01-12' } });
    expect(onChange).toHaveBeenLastCalledWith({ from: jan(10), to: jan(12), critical: true });
  });

  // Both ends are typed the same way; the start hands the keyboard to the end without opening
  // its picker, which would take the keys typed next.
  it('takes a typed start and a typed end, and refuses an end before the start', () => {
    vi.useFakeTimers();
    const showPicker = vi.fn();
    Object.defineProperty(HTMLInputElement.prototype, 'showPicker', {
      value: showPicker,
      configurable: true,
    });
    const { onChange } = cell('timeline', null);
    fireEvent.click(screen.getByRole('button', { name: 'Set dates' }));
    const typeInto = (field: HTMLElement, text: string) => {
      fireEvent.keyDown(field, { key: text[0] });
      const typed = screen.getByPlaceholderText('DD-MM-YYYY');
      fireEvent.change(typed, { target: { value: text } });
      fireEvent.keyDown(typed, { key: 'Enter' });
    };
    const [start] = screen.getAllByLabelText(/Start date/);
    typeInto(start, '01-04-2027');
    expect(onChange).toHaveBeenLastCalledWith({ from: new Date(2027, 3, 1).getTime(), to: null });
    act(() => void vi.runAllTimers());
    const end = screen.getByLabelText(/End date/);
    expect(document.activeElement).toBe(end);
    expect(showPicker).not.toHaveBeenCalled();

    typeInto(end, '31-03-2027');
    expect(screen.getByText(/31-03-2027 is before the start date, 01-04-2027/)).toBeTruthy();
    expect(onChange).toHaveBeenCalledTimes(1);
    const typed = screen.getByPlaceholderText('DD-MM-YYYY');
    fireEvent.change(typed, { target: { value: '20-04-2027' } });
    fireEvent.keyDown(typed, { key: 'Enter' });
    expect(onChange).toHaveBeenLastCalledWith({
      from: new Date(2027, 3, 1).getTime(),
      to: new Date(2027, 3, 20).getTime(),
    });
    delete (HTMLInputElement.prototype as { showPicker?: unknown }).showPicker;
  });

  it('an empty cell shows empty and opens its dates on a click; Escape leaves it empty', () => {
    const { container } = cell('timeline', null);
    expect(container.textContent).toBe('');
    expect(container.querySelectorAll('input')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Set dates' }));
    expect(screen.getAllByLabelText(/Start date|End date/)).toHaveLength(2);
    fireEvent.keyDown(screen.getByLabelText(/Start date/), { key: 'Escape' });
    expect(container.textContent).toBe('');
  });

  it('right-click toggles the critical mark', () => {
    const { onChange } = cell('timeline', { from: jan(5), to: jan(8) });
    fireEvent.contextMenu(screen.getByTitle(/right-click to mark as critical path/));
    expect(onChange).toHaveBeenCalledWith({ from: jan(5), to: jan(8), critical: true });
  });
});

describe('date cells', () => {
  it.each([
    ['a past date without a link', null, 'Past date'],
    ['a past date whose status is not done', { id: 0 }, 'Overdue — status not complete'],
    ['a date whose status is done', { id: 3 }, 'Complete'],
  ])('%s', (_name, status, title) => {
    const st = column('status', columnTypes.status.defaultSettings, 'c-st');
    const due = column('date', status ? { statusColumn: 'c-st', doneLabel: '3' } : {}, 'c-d');
    const board: RegistryBoard = { bundle: bundleWith([st, due]), stored: () => status };
    const { container } = cell(
      'date',
      { date: new Date(2020, 0, 1).getTime() },
      { col: due, board },
    );
    expect(container.querySelector('.vx-date-cell')?.getAttribute('title')).toBe(title);
  });

  it.each([
    ['the pointer', (el: Element) => fireEvent.pointerEnter(el)],
    ['the keyboard', (el: Element) => fireEvent.focus(el)],
  ])('build their native field when %s reaches them, and write the picked day', (_how, reach) => {
    const { container, onChange } = cell('date', null);
    expect(container.querySelector('input')).toBeNull();
    reach(container.querySelector('.vx-date')!);
    const field = container.querySelector('input[type="date"]')!;
    fireEvent.change(field, { target: { value: '2026-03-14' } });
    expect(onChange).toHaveBeenLastCalledWith({ date: new Date(2026, 2, 14).getTime() });
  });
});

describe('tags', () => {
  it('deleting a tag takes two clicks and removes it everywhere', () => {
    const tags = column('tags', { options: ['red', 'blue'] });
    const setColumnSettings = vi.fn();
    const setCell = vi.fn();
    const bundle = bundleWith(
      [tags],
      [
        { item_id: 'i1', column_id: 'c-tags', value: { tags: ['red'] } },
        { item_id: 'i2', column_id: 'c-tags', value: { tags: ['red', 'blue'] } },
      ],
    );
    const { onChange } = cell(
      'tags',
      { tags: ['red'] },
      { col: tags, board: { bundle, setColumnSettings, setCell } },
    );
    fireEvent.click(screen.getByText('red'));
    const del = screen.getAllByTitle('Delete this tag')[0];
    fireEvent.click(del);
    expect(setColumnSettings).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTitle('Click again to delete everywhere'));
    expect(setColumnSettings).toHaveBeenCalledWith('c-tags', { options: ['blue'] });
    expect(setCell).toHaveBeenCalledWith('i2', 'c-tags', { tags: ['blue'] });
    expect(onChange).toHaveBeenCalledWith({ tags: [] });
  });
});

describe('dependency cells', () => {
  it('counts its blockers and lists linked and other tasks once opened', () => {
    const dep = column('dependency');
    const bundle = bundleWith([dep]);
    bundle.items.push({ ...bundle.items[1], id: 'i3', name: 'Gamma' });
    bundle.deps = [{ id: 'd1', pred_id: 'i2', succ_id: 'i1', type: 'FS', lag: 2 }];
    const setDep = vi.fn();
    cell('dependency', null, { col: dep, board: { bundle, setDep } });
    expect(screen.queryByText('Beta')).toBeNull();
    fireEvent.click(screen.getByText(/1 task/));
    expect(screen.getByText('Linked (1)')).toBeTruthy();
    expect(screen.getByText('2d')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Search tasks…'), { target: { value: 'gam' } });
    expect(screen.queryByText('Beta')).toBeNull();
    fireEvent.click(screen.getByText('Gamma').previousSibling as Element);
    expect(setDep).toHaveBeenCalledWith('i3', 'i1', 'FS', 0);
  });

  // A task's name is a big target beside a small box: clicking it does what the box does.
  it.each([
    ['links an unlinked task', 'Gamma', 'setDep', ['i3', 'i1', 'FS', 0]],
    ['unlinks a linked task', 'Beta', 'removeDep', ['i2', 'i1']],
  ])('clicking a name %s', (_, name, action, args) => {
    const dep = column('dependency');
    const bundle = bundleWith([dep]);
    bundle.items.push({ ...bundle.items[1], id: 'i3', name: 'Gamma' });
    bundle.deps = [{ id: 'd1', pred_id: 'i2', succ_id: 'i1', type: 'FS', lag: 0 }];
    const board = { bundle, setDep: vi.fn(), removeDep: vi.fn() };
    cell('dependency', null, { col: dep, board });
    fireEvent.click(screen.getByText(/1 task/));
    fireEvent.click(screen.getByText(name));
    const other = action === 'setDep' ? board.removeDep : board.setDep;
    expect(board[action as 'setDep' | 'removeDep']).toHaveBeenCalledWith(...args);
    expect(other).not.toHaveBeenCalled();
  });
});

describe('time tracking', () => {
  it('pausing saves the elapsed total; right-click resets', () => {
    vi.useFakeTimers();
    vi.setSystemTime(100_000);
    const { onChange } = cell('time_tracking', {
      seconds: 10,
      running: true,
      since: 100_000 - 5_400,
    });
    expect(screen.getByText('0:00:15')).toBeTruthy();
    fireEvent.click(screen.getByTitle('Running - click to pause (time is saved)'));
    expect(onChange).toHaveBeenLastCalledWith({ seconds: 15, running: false, since: null });
    fireEvent.contextMenu(screen.getByText('0:00:15'));
    expect(onChange).toHaveBeenLastCalledWith({ seconds: 0, running: false, since: null });
  });
});

describe('the shared ticker', () => {
  it('runs one interval while ticking cells are shown and stops after the last', () => {
    vi.useFakeTimers();
    const spy = vi.spyOn(globalThis, 'setInterval');
    const Clock = columnTypes.worldclock.Cell;
    const col = column('worldclock', { tz: 'Asia/Tokyo' });
    const board = { bundle: bundleWith([col]) };
    const { unmount } = render(
      <RegistryBoardProvider value={board}>
        {[1, 2, 3].map((k) => (
          <Clock key={k} value={null} col={col} itemId={`i${k}`} people={[]} onChange={() => {}} />
        ))}
      </RegistryBoardProvider>,
    );
    expect(spy).toHaveBeenCalledTimes(1);
    expect(tickerRunning()).toBe(true);
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    unmount();
    expect(tickerRunning()).toBe(false);
    spy.mockRestore();
  });

  it('shows a dash for a zone the platform does not know', () => {
    cell('worldclock', null, { col: column('worldclock', { tz: 'Mars/Olympus' }) });
    expect(screen.getByRole('button').textContent).toContain('—');
  });
});

describe('pop-up placement', () => {
  const anchor = { left: 100, top: 500, right: 200, bottom: 520, width: 100, height: 20 };
  it.each([
    [anchor, { height: 100 }, { left: 100, top: 524, width: 180, maxHeight: 420 }],
    [anchor, { width: 300, height: 300 }, { left: 100, top: 196, width: 300, maxHeight: 420 }],
    [
      { ...anchor, left: 950 },
      { width: 210, height: 50 },
      { left: 782, top: 524, width: 210, maxHeight: 420 },
    ],
  ])('%j with %j', (a, size, place) => {
    expect(placePopup(a, size, { width: 1000, height: 800 })).toEqual(place);
  });
});
