// @vitest-environment jsdom
// The board store's actions against an in-memory backend, with fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DEFAULT_VIEWS,
  UNDO_LIMIT,
  resetBoardTimers,
  setConfirmer,
  setMirrorModuleLoader,
  useBoard,
  type UndoEntry,
} from './board';
import { column, dep, group, installFakeApi, item, type FakeBackend } from './testing/fakeApi';
import { resetViewLoads } from './store/viewActions';
import { api } from '../ipc/ipc';
import { note_copy_answer } from '../team-server/serverRequest';

const initial = useBoard.getState();
let fb: FakeBackend;

const flush = () => vi.advanceTimersByTimeAsync(1);
const s = () => useBoard.getState();

const STATUS = column('st', 'status', 1, {
  title: 'Status',
  settings: {
    labels: [
      { id: 0, text: 'Working on it', color: '#A96131' },
      { id: 1, text: 'Done', color: '#368151' },
    ],
    defaultLabelId: 0,
  },
});

// Opens a board and lets the work after its first frame run (one animation frame).
async function open(boardId = 'b1') {
  await s().loadBoard(boardId);
  await vi.advanceTimersByTimeAsync(17);
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetBoardTimers();
  useBoard.setState(initial, true);
  fb = installFakeApi();
  fb.addBoard({
    id: 'b1',
    groups: [group('g1', 1), group('g2', 2)],
    columns: [STATUS, column('tl', 'timeline', 2, { title: 'Timeline' })],
    items: [item('a', 'g1', 1), item('b', 'g1', 2), item('c', 'g2', 1)],
    cells: [{ item_id: 'a', column_id: 'st', value: { id: 0 } }],
  });
});

afterEach(() => {
  resetBoardTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
  setMirrorModuleLoader(async () => null);
  setConfirmer(null);
});

describe('setCell', () => {
  it('pushes the undo entry, patches at once, sends set_cell with the board, then formulas and mirrors', async () => {
    const refreshMirror = vi.fn(async () => 0);
    setMirrorModuleLoader(async () => ({ refreshMirrorValues: refreshMirror }));
    fb.bundles
      .get('b1')!
      .columns.push(
        column('f', 'formula', 3, { settings: { src: '1' } }),
        column('m', 'mirror', 4),
      );
    await open();
    fb.calls.length = 0;

    const pending = s().setCell('a', 'st', { id: 1 });
    // 1 and 2: before the command answers
    expect(s().undoStack.map((e) => e.label)).toEqual(['edit Status']);
    expect(s().cell('a', 'st')).toEqual({ id: 1 });
    expect(s().bundle!.cells.find((c) => c.item_id === 'a')!.value).toEqual({ id: 1 });
    await pending;
    // 3
    expect(fb.callsOf('setCell')).toEqual([['a', 'st', { id: 1 }, 'b1']]);
    // 5: formulas now, the mirror refresh 250 ms later
    expect(fb.callsOf('evalFormulas')).toEqual([['b1']]);
    await vi.advanceTimersByTimeAsync(249);
    expect(refreshMirror).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(refreshMirror).toHaveBeenCalledWith('m');
  });

  it('toasts the first notification and reloads when rules fired', async () => {
    await open();
    fb.setCellAnswers.push({ fired: ['R'], notifications: ['Heads up', 'second'], errors: [] });
    const before = fb.callsOf('getBoard').length;
    await s().setCell('b', 'st', { id: 1 });
    expect(s().toast).toBe('Heads up');
    expect(fb.callsOf('getBoard').length).toBe(before + 1);
  });

  it('recalculates after a timeline edit, or cascades when the item leads a dependency', async () => {
    await open();
    fb.failing.set('computeSchedule', 'Command compute_schedule not found');
    fb.calls.length = 0;
    await s().setCell('b', 'tl', { from: 1, to: 2 });
    expect(fb.callsOf('computeSchedule')).toEqual([['b1', 'tl', false]]);

    fb.bundles.get('b1')!.deps.push(dep('a', 'b'));
    await s().refresh();
    fb.calls.length = 0;
    await s().setCell('a', 'tl', { from: 1, to: 2 });
    expect(fb.callsOf('computeSchedule')).toEqual([['b1', 'tl', true, 'a']]);
    // The missing command shows as any failed command does.
    expect(s().toast).toBe('Command compute_schedule not found');
  });

  it('on failure toasts the error and reloads; undo then writes the old value back', async () => {
    await open();
    fb.failing.set('setCell', 'database is locked');
    await s().setCell('a', 'st', { id: 1 });
    expect(s().toast).toBe('database is locked');
    expect(s().cell('a', 'st')).toEqual({ id: 0 }); // the reload dropped the patch
    fb.failing.delete('setCell');
    await s().undo();
    expect(fb.callsOf('setCell').at(-1)).toEqual(['a', 'st', { id: 0 }, 'b1']);
    expect(s().toast).toBe('Undid edit Status');
  });

  it('pushes nothing when the value is unchanged or the no-undo flag is set', async () => {
    await open();
    await s().setCell('a', 'st', { id: 0 });
    await s().setCell('a', 'st', { id: 1 }, true);
    await s().setCell('zz', 'gone', 'x');
    expect(s().undoStack.map((e) => e.label)).toEqual(['edit cell']);
  });

  it('undo and redo carry the board of the item, whichever board is open', async () => {
    fb.addBoard({ id: 'b2', groups: [group('h1', 1)] });
    await open('b1');
    await s().setCell('a', 'st', { id: 1 });
    await open('b2');
    fb.calls.length = 0;
    await s().undo();
    await s().redo();
    expect(fb.callsOf('setCell')).toEqual([
      ['a', 'st', { id: 0 }, 'b1'],
      ['a', 'st', { id: 1 }, 'b1'],
    ]);
    // The open board's bundle is not touched by another board's cell.
    expect(s().bundle!.cells).toEqual([]);
  });
});

describe('undo and redo', () => {
  const entry = (label: string, log: string[], fail = false): UndoEntry => ({
    label,
    undo: async () => {
      if (fail) throw 'That item no longer exists.';
      log.push(`undo ${label}`);
    },
    redo: async () => {
      log.push(`redo ${label}`);
    },
  });

  it('keeps the last 100 entries and a push empties the redo stack', async () => {
    const log: string[] = [];
    for (let i = 1; i <= UNDO_LIMIT + 1; i++) s().pushUndo(entry(`e${i}`, log));
    expect(s().undoStack).toHaveLength(UNDO_LIMIT);
    expect(s().undoStack[0].label).toBe('e2');

    await s().undo();
    await s().undo();
    expect(s().redoStack.map((e) => e.label)).toEqual(['e101', 'e100']);
    await s().redo();
    expect(s().toast).toBe('Redid e100');
    expect(s().redoStack.map((e) => e.label)).toEqual(['e101']);
    s().pushUndo(entry('new', log));
    expect(s().redoStack).toEqual([]);
    expect(log).toEqual(['undo e101', 'undo e100', 'redo e100']);
  });

  it('says so on empty stacks, and a failed undo leaves the entry on neither stack', async () => {
    await open();
    await s().undo();
    expect(s().toast).toBe('Nothing to undo');
    await s().redo();
    expect(s().toast).toBe('Nothing to redo');

    s().pushUndo(entry('broken', [], true));
    const before = fb.callsOf('getBoard').length;
    await s().undo();
    expect(s().toast).toBe('That item no longer exists.');
    expect(s().undoStack).toEqual([]);
    expect(s().redoStack).toEqual([]);
    expect(fb.callsOf('getBoard').length).toBe(before + 1);
  });

  it('renames push "rename" and undo restores the name', async () => {
    await open();
    await s().renameItem('a', 'Alpha');
    await s().renameItem('a', 'Alpha');
    expect(s().undoStack.map((e) => e.label)).toEqual(['rename']);
    await s().undo();
    expect(fb.callsOf('updateItem').at(-1)).toEqual(['a', { name: 'a' }]);
    expect(s().bundle!.items.find((i) => i.id === 'a')!.name).toBe('a');
  });

  it('clears the toast after 2,600 ms unless another replaced it', async () => {
    s().say('one');
    await vi.advanceTimersByTimeAsync(2000);
    s().say('two');
    await vi.advanceTimersByTimeAsync(2599);
    expect(s().toast).toBe('two');
    await vi.advanceTimersByTimeAsync(1);
    expect(s().toast).toBeNull();
  });
});

describe('addItem', () => {
  it('writes default labels that name a label, and attaches under the top-level parent', async () => {
    const b1 = fb.bundles.get('b1')!;
    b1.columns.push(
      column('pr', 'priority', 3, {
        settings: { labels: [{ id: 5, text: 'High' }], defaultLabelId: 9 },
      }),
    );
    b1.items.push(item('sub', 'g1', 1, { parent_id: 'a' }));
    await open();

    const top = await s().addItem('g2', 'New item');
    expect(fb.callsOf('createItem').at(-1)).toEqual(['b1', 'g2', 'New item', null]);
    // Only the status column's default names one of its labels.
    expect(fb.callsOf('setCell')).toEqual([[top, 'st', { id: 0 }, 'b1']]);
    expect(s().bundle!.items.some((i) => i.id === top)).toBe(true);

    await s().addItem('g1', 'New subitem', 'sub');
    expect(fb.callsOf('createItem').at(-1)).toEqual(['b1', 'g1', 'New subitem', 'a']);
  });

  it('ignores a failing default label and returns null when the item cannot be made', async () => {
    await open();
    fb.failing.set('setCell', 'no');
    expect(await s().addItem('g1', 'x')).toMatch(/^it/);
    fb.failing.set('createItem', 'That group belongs to another project.');
    expect(await s().addItem('g1', 'y')).toBeNull();
    expect(s().toast).toBe('That group belongs to another project.');
    useBoard.setState({ boardId: null, bundle: null });
    expect(await s().addItem('g1', 'z')).toBeNull();
  });
});

describe('reorders', () => {
  it('numbers items 1..n in the target group and sends the triples', async () => {
    fb.bundles.get('b1')!.items.push(item('x', 'g2', 7), item('s', 'g2', 3, { parent_id: 'c' }));
    await open();
    await s().reorderItem('a', 'g2', 'x');
    expect(fb.callsOf('reorderItems')).toEqual([
      [
        [
          ['c', 'g2', 1],
          ['a', 'g2', 2],
          ['x', 'g2', 3],
        ],
      ],
    ]);
    expect(
      s()
        .rowsFor('g2')
        .map((i) => i.id),
    ).toEqual(['c', 'a', 'x']);
    expect(
      s()
        .rowsFor('g1')
        .map((i) => i.id),
    ).toEqual(['b']);
    // to the end when the target is not among them
    await s().reorderItem('b', 'g2', null);
    expect(
      s()
        .rowsFor('g2')
        .map((i) => [i.id, i.pos]),
    ).toEqual([
      ['c', 1],
      ['a', 2],
      ['x', 3],
      ['b', 4],
    ]);
  });

  it('groups get 1..n one update at a time; columns get multiples of 100', async () => {
    fb.bundles.get('b1')!.groups.push(group('g3', 3));
    await open();
    await s().reorderGroup('g3', 'g1');
    expect(fb.callsOf('updateGroup')).toEqual([
      ['g3', { pos: 1 }],
      ['g1', { pos: 2 }],
      ['g2', { pos: 3 }],
    ]);
    await s().reorderGroup('g1', 'g1');
    expect(fb.callsOf('updateGroup')).toHaveLength(3);

    await s().moveColumn('tl', 'st');
    expect(fb.callsOf('reorderColumns')).toEqual([
      [
        [
          ['tl', 100],
          ['st', 200],
        ],
      ],
    ]);
    expect(s().toast).toBe('Column moved');
  });

  it('a failed reorder shows the error and reloads', async () => {
    await open();
    fb.failing.set('reorderItems', 'database is locked');
    await s().reorderItem('c', 'g1', 'a');
    expect(s().toast).toBe('database is locked');
    expect(
      s()
        .rowsFor('g2')
        .map((i) => i.id),
    ).toEqual(['c']);
  });
});

describe('saved views', () => {
  it('seeds the eight defaults once, even for two overlapping loads', async () => {
    await open();
    fb.views.length = 0;
    fb.calls.length = 0;
    useBoard.setState({ view: 'timeline', views: [], activeViewId: null });
    await Promise.all([s().loadViews(), s().loadViews()]);
    expect(
      fb
        .callsOf('saveView')
        .map((a) => [(a[1] as { name: string }).name, (a[1] as { kind: string }).kind]),
    ).toEqual(DEFAULT_VIEWS.map(([n, k]) => [n, k]));
    expect(s().views.map((v) => v.kind)).toEqual(DEFAULT_VIEWS.map(([, k]) => k));
    expect(s().activeViewId).toBe(s().views[0].id);
    expect(s().view).toBe('table');
  });

  // The open project clicked again is read again, its views last; a page picked meanwhile stays.
  it.each([
    ['before its views are asked for', () => s().loadBoard('b1')],
    ['while its views are read', () => s().loadViews()],
  ])('keeps a page picked %s', async (_, readAgain) => {
    fb.views.push({ id: 'v1', board_id: 'b1', name: 'T', kind: 'table', config: {}, pos: 1 });
    await open();
    s().setView('table');
    await s().loadViews();
    expect([s().view, s().activeViewId]).toEqual(['table', 'v1']);
    const reading = readAgain();
    s().setView('timeline');
    await reading;
    await flush();
    expect(s().view).toBe('timeline');
  });

  it('seeds nothing when the empty list came from the offline copy', async () => {
    await open();
    fb.views.length = 0;
    fb.calls.length = 0;
    vi.mocked(api.listViews).mockImplementation(async () => {
      note_copy_answer();
      return [];
    });
    useBoard.setState({ views: [], activeViewId: null });
    await s().loadViews();
    expect(fb.callsOf('saveView')).toEqual([]);
    expect(s().views).toEqual([]);
  });

  it('turns map views into table views in the store and on the backend, and parses configs', async () => {
    fb.views.push(
      { id: 'v1', board_id: 'b1', name: 'Places', kind: 'map', config: '{"pinned":true}', pos: 1 },
      { id: 'v2', board_id: 'b1', name: 'Bad', kind: 'kanban', config: '[1,2]', pos: 2 },
      { id: 'v3', board_id: 'b1', name: 'Null', kind: 'chart', config: null, pos: 3 },
    );
    await open();
    expect(s().views.map((v) => [v.kind, v.config])).toEqual([
      ['table', { pinned: true }],
      ['kanban', {}],
      ['chart', {}],
    ]);
    expect(fb.callsOf('saveView')).toEqual([
      ['b1', { id: 'v1', name: 'Places', kind: 'table', config: { pinned: true }, pos: 1 }],
    ]);
  });

  it('opens another board on its first view in the same step as its bundle', async () => {
    fb.views.push(
      { id: 'v1', board_id: 'b1', name: 'Dash', kind: 'dashboard', config: {}, pos: 1 },
      { id: 'v2', board_id: 'b1', name: 'Table', kind: 'table', config: {}, pos: 2 },
    );
    useBoard.setState({ view: 'table' });
    const seen: [string, string, number][] = [];
    const stop = useBoard.subscribe((st) => {
      if (st.bundle) seen.push([st.bundle.board.id, st.view, st.views.length]);
    });
    await open();
    stop();
    expect(seen[0]).toEqual(['b1', 'dashboard', 2]);
    expect(s().activeViewId).toBe('v1');
  });

  it('opening the board on screen again keeps the open card while it still exists', async () => {
    await open();
    fb.addBoard({ id: 'b2', items: [item('x', 'g1', 1)] });
    for (const [again, card, kept] of [
      ['b1', 'a', 'a'],
      ['b2', 'a', null],
    ] as const) {
      const reading = s().loadBoard(again);
      s().setOpenItem(card);
      await reading;
      await flush();
      expect(s().openItem).toBe(kept);
    }
    fb.bundles.get('b2')!.items.length = 0;
    s().setOpenItem('x');
    await s().loadBoard('b2');
    expect(s().openItem).toBeNull();
  });

  it('a tab picked while another project is read is kept by kind on the new project', async () => {
    fb.addBoard({ id: 'b2', items: [item('x', 'g1', 1)] });
    fb.views.push(
      { id: 'v1', board_id: 'b1', name: 'T', kind: 'table', config: {}, pos: 1 },
      { id: 'v2', board_id: 'b1', name: 'K', kind: 'kanban', config: {}, pos: 2 },
      { id: 'w1', board_id: 'b2', name: 'T', kind: 'table', config: {}, pos: 1 },
      { id: 'w2', board_id: 'b2', name: 'K', kind: 'kanban', config: {}, pos: 2 },
    );
    await open();
    expect(s().activeViewId).toBe('v1');
    const reading = s().loadBoard('b2');
    s().setActiveView('v2');
    await reading;
    expect([s().boardId, s().activeViewId, s().view]).toEqual(['b2', 'w2', 'kanban']);
    // Nothing picked meanwhile: the new project opens on its first view.
    await s().loadBoard('b1');
    expect(s().activeViewId).toBe('v1');
  });

  it('keeps Home on the start-up load and the active view when it still exists', async () => {
    fb.views.push(
      { id: 'v1', board_id: 'b1', name: 'T', kind: 'table', config: {}, pos: 1 },
      { id: 'v2', board_id: 'b1', name: 'K', kind: 'kanban', config: {}, pos: 2 },
    );
    localStorage.setItem('velora.lastBoardId', 'b1');
    await s().init();
    await flush();
    expect(s().view).toBe('home');
    s().setActiveView('v2');
    expect(s().view).toBe('kanban');
    await s().loadViews();
    expect(s().activeViewId).toBe('v2');
  });

  // A reload runs init again in the same window: it comes back to the page, project and saved
  // view it was on, while a window without a kept place starts on Home.
  it.each([
    ['a saved kanban view of the last board', 'b1', 'v2', 'kanban', 'b1'],
    ['the notes page', null, null, 'notes', null],
    ['a board view of another board', 'b2', 'v3', 'timeline', 'b2'],
    ['Home', 'b1', 'v1', 'home', 'b1'],
  ])('a reload on %s comes back to it', async (_, boardId, viewId, view, loaded) => {
    fb.addBoard({ id: 'b2', groups: [group('h1', 1)], columns: [], items: [], cells: [] });
    fb.views.push(
      { id: 'v1', board_id: 'b1', name: 'T', kind: 'table', config: {}, pos: 1 },
      { id: 'v2', board_id: 'b1', name: 'K', kind: 'kanban', config: {}, pos: 2 },
      { id: 'v3', board_id: 'b2', name: 'G', kind: 'timeline', config: {}, pos: 1 },
    );
    localStorage.setItem('velora.lastBoardId', 'b1');
    await s().init();
    await flush();
    expect(s().view).toBe('home');
    if (boardId) await open(boardId);
    if (viewId) s().setActiveView(viewId);
    s().setView(view);

    // The page reloads: the store starts afresh, the window's session stays.
    const kept = sessionStorage.getItem('velora.place');
    useBoard.setState(initial, true);
    sessionStorage.setItem('velora.place', kept ?? '');
    resetViewLoads();
    await s().init();
    await flush();
    expect([s().view, s().boardId]).toEqual([view, loaded]);
    if (viewId) expect(s().activeViewId).toBe(viewId);
  });

  it.each([
    ['no kept place', null],
    ['a kept kanban view', 'kanban'],
  ])('a page picked while the boards are read stays picked (%s)', async (_, keptView) => {
    fb.views.push({ id: 'v2', board_id: 'b1', name: 'K', kind: 'kanban', config: {}, pos: 2 });
    localStorage.setItem('velora.lastBoardId', 'b1');
    if (keptView) {
      sessionStorage.setItem(
        'velora.place',
        JSON.stringify({ view: keptView, boardId: 'b1', activeViewId: 'v2' }),
      );
    }
    const starting = s().init();
    s().setView('jobs');
    await starting;
    await flush();
    expect([s().view, s().boardId]).toEqual(['jobs', 'b1']);
  });

  it('loads the last board opened anywhere when the window was on Home', async () => {
    fb.addBoard({ id: 'b2', groups: [group('h1', 1)], columns: [], items: [], cells: [] });
    localStorage.setItem('velora.lastBoardId', 'b1');
    await s().init();
    await flush();
    // Another window opens b2 meanwhile.
    localStorage.setItem('velora.lastBoardId', 'b2');
    const kept = sessionStorage.getItem('velora.place');
    useBoard.setState(initial, true);
    sessionStorage.setItem('velora.place', kept ?? '');
    resetViewLoads();
    await s().init();
    await flush();
    expect([s().view, s().boardId]).toEqual(['home', 'b2']);
  });

  it('refuses to delete the main table view, even with other table views', async () => {
    fb.views.push(
      { id: 'later', board_id: 'b1', name: 'Second table', kind: 'table', config: {}, pos: 0.5 },
      { id: 'main', board_id: 'b1', name: 'Table', kind: 'table', config: {}, pos: 0 },
    );
    await open();
    const ask = vi.fn(async () => true);
    setConfirmer(ask);
    await s().removeView('main');
    expect(s().toast).toBe('The Main Table cannot be deleted — it is the project’s home view.');
    expect(ask).not.toHaveBeenCalled();
    await s().removeView('later');
    expect(ask).toHaveBeenCalledWith('Delete view “Second table”?', {
      body: 'Only the view is removed — your items and columns are untouched.',
      confirmText: 'Delete view',
      danger: true,
    });
    expect(s().views.map((v) => v.id)).toEqual(['main']);
    expect(s().toast).toBe('View deleted');
  });

  it('deletes nothing when no view has given the store a way to ask', async () => {
    fb.views.push(
      { id: 'main', board_id: 'b1', name: 'Table', kind: 'table', config: {}, pos: 0 },
      { id: 'other', board_id: 'b1', name: 'Board', kind: 'kanban', config: {}, pos: 1 },
    );
    await open();
    setConfirmer(null);
    await s().removeView('other');
    await s().removeColumn('st');
    s().toggleSelect('a');
    await s().bulkDelete();
    expect(fb.callsOf('deleteView')).toEqual([]);
    expect(fb.callsOf('deleteColumn')).toEqual([]);
    expect(fb.callsOf('bulkDeleteItems')).toEqual([]);
    expect(s().views.map((v) => v.id)).toEqual(['main', 'other']);
  });

  it('cycles a sort asc, desc, off with the new sort first, and saves it in the view', async () => {
    fb.views.push({
      id: 'v1',
      board_id: 'b1',
      name: 'T',
      kind: 'table',
      config: { sorts: [{ columnId: '__name__', dir: 'asc' }] },
      pos: 1,
    });
    await open();
    const sorts = () => s().config().sorts;
    await s().cycleSort('st');
    expect(sorts()).toEqual([
      { columnId: 'st', dir: 'asc' },
      { columnId: '__name__', dir: 'asc' },
    ]);
    await s().cycleSort('st');
    expect(sorts()![0]).toEqual({ columnId: 'st', dir: 'desc' });
    await s().cycleSort('st');
    expect(sorts()).toEqual([{ columnId: '__name__', dir: 'asc' }]);
    expect(fb.views[0].config).toEqual({ sorts: [{ columnId: '__name__', dir: 'asc' }] });
  });

  it('cycles a sort ascending (put first), descending in place, then off', async () => {
    const start = [{ columnId: 'x', dir: 'desc' as const }];
    fb.views.push({
      id: 'v1',
      board_id: 'b1',
      name: 'T',
      kind: 'table',
      config: { sorts: start },
      pos: 1,
    });
    await open();
    const sorts = () => s().config().sorts;
    await s().cycleSort('c');
    const one = sorts();
    expect(one).toEqual([
      { columnId: 'c', dir: 'asc' },
      { columnId: 'x', dir: 'desc' },
    ]);
    await s().cycleSort('c');
    const two = sorts();
    expect(two).toEqual([
      { columnId: 'c', dir: 'desc' },
      { columnId: 'x', dir: 'desc' },
    ]);
    await s().cycleSort('c');
    expect(sorts()).toEqual(start);
  });

  it('patchConfig on a board without views creates the Main Table first', async () => {
    await s().loadBoard('b1');
    useBoard.setState({ views: [] });
    fb.failing.set('listViews', 'offline');
    await s().patchConfig({ hidden: ['st'] });
    expect(s().toast).toBe('Create a view first to save filters');
    fb.failing.delete('listViews');
    fb.views.length = 0;
    await s().patchConfig({ hidden: ['st'] });
    expect(fb.views.find((v) => v.name === 'Main Table')?.config).toEqual({ hidden: ['st'] });
    expect(
      s()
        .visibleColumns()
        .map((c) => c.id),
    ).toEqual(['tl']);
  });
});

describe('rows, search and bulk actions', () => {
  it('search matches names and cell text; sub-items are never top-level rows', async () => {
    const b1 = fb.bundles.get('b1')!;
    b1.items.push(item('kid', 'g1', 0, { parent_id: 'a', name: 'Kid' }));
    b1.cells.push({ item_id: 'b', column_id: 'st', value: 'Needle in text' });
    await open();
    expect(
      s()
        .rowsFor('g1')
        .map((i) => i.id),
    ).toEqual(['a', 'b']);
    s().setQuery('  NEEDLE ');
    expect(
      s()
        .rowsFor('g1')
        .map((i) => i.id),
    ).toEqual(['b']);
    s().setQuery('kid');
    expect(
      s()
        .filteredItems()
        .map((i) => i.id),
    ).toEqual(['kid']);
  });

  it('bulkDelete asks, deletes, clears the selection and counts in the toast', async () => {
    await open();
    fb.bundles.get('b1')!.items = fb.bundles.get('b1')!.items.filter((i) => i.id === 'c');
    const ask = vi.fn(async () => true);
    setConfirmer(ask);
    fb.failing.delete('bulkDeleteItems');
    const deleted = vi.fn(async () => 2);
    // bulk_delete_items is not in the fake: stand in for it here.
    const { api } = await import('../ipc/ipc');
    vi.mocked(api.bulkDeleteItems).mockImplementation(deleted);
    s().toggleSelect('a');
    s().toggleSelect('b');
    await s().bulkDelete();
    expect(ask).toHaveBeenCalledWith('Delete 2 items?', {
      body: 'They move to the recycle bin and can be restored later.',
      confirmText: 'Delete',
      danger: true,
    });
    expect(deleted).toHaveBeenCalledWith(['a', 'b']);
    expect(s().selected.size).toBe(0);
    expect(s().toast).toBe('2 items moved to recycle bin');
  });

  it('bulkSetCell patches every selected cell and says how many', async () => {
    await open();
    s().toggleSelect('b');
    await s().bulkSetCell('st', { id: 1, text: 'Done' });
    expect(fb.callsOf('bulkSetCell')).toEqual([['b1', ['b'], 'st', { id: 1, text: 'Done' }]]);
    expect(s().cell('b', 'st')).toEqual({ id: 1, text: 'Done' });
    expect(s().toast).toBe('Updated 1 item');
  });
});

describe('name length', () => {
  const long = 'x'.repeat(256);
  it.each([
    ['addItem', () => s().addItem('g1', long), 'createItem'],
    ['renameItem', () => s().renameItem('a', long), 'updateItem'],
    ['addGroup', () => s().addGroup(long), 'createGroup'],
    ['renameGroup', () => s().renameGroup('g1', long), 'updateGroup'],
    ['addColumn', () => s().addColumn(long, 'text'), 'createColumn'],
    ['renameColumn', () => s().renameColumn('st', long), 'updateColumn'],
    ['renameBoard', () => s().renameBoard(long), 'renameBoard'],
  ] as const)('%s refuses a name over the limit and sends nothing', async (_, run, cmd) => {
    await open();
    await run();
    expect(fb.callsOf(cmd)).toEqual([]);
    expect(s().toast).toBe('Names can be at most 255 characters long.');
  });

  it('takes a name of exactly the limit', async () => {
    await open();
    await s().renameItem('a', 'y'.repeat(255));
    expect(fb.callsOf('updateItem')).toEqual([['a', { name: 'y'.repeat(255) }]]);
  });
});

describe('dependencies', () => {
  it.each([
    [-1, 'Linked (FS, -1d lag)'],
    [0, 'Linked (FS)'],
    [2, 'Linked (FS, +2d lag)'],
  ])('a lag of %i toasts %s', async (lag, text) => {
    await open();
    const { api } = await import('../ipc/ipc');
    vi.mocked(api.setDependency).mockResolvedValue('d1');
    vi.mocked(api.computeSchedule).mockResolvedValue({ cycles: [] });
    await s().setDep('a', 'b', 'FS', lag);
    expect(s().toast).toBe(text);
  });

  // A link whose follower overlaps its predecessor moves the follower through the cascade.
  it.each([
    [0, 'Linked (FS)'],
    [1, 'Linked (FS) · shifted 1 dependent item'],
    [2, 'Linked (FS) · shifted 2 dependent items'],
  ])(
    'a link that moved %i item(s) cascades from its predecessor and toasts %s',
    async (n, text) => {
      await open();
      const { api } = await import('../ipc/ipc');
      vi.mocked(api.setDependency).mockResolvedValue('d1');
      vi.mocked(api.computeSchedule).mockImplementation(async (_b, _c, write) =>
        write ? { tasks: [], cycles: [], written_back: n } : { tasks: [], cycles: [] },
      );
      await s().setDep('a', 'b');
      const timeline = fb.bundles.get('b1')!.columns.find((c) => c.type === 'timeline')!;
      expect(vi.mocked(api.computeSchedule)).toHaveBeenCalledWith('b1', timeline.id, true, 'a');
      expect(s().toast).toBe(text);
    },
  );

  it('refuses a self link', async () => {
    await open();
    await s().setDep('a', 'a');
    expect(s().toast).toBe('An item cannot depend on itself');
  });

  // The cascade answers only what it reached; the board's schedule is always recalculated.
  it.each([
    [0, undefined],
    [1, 'Shifted 1 dependent item'],
    [3, 'Shifted 3 dependent items'],
  ])('a cascade that moved %i item(s) keeps the whole schedule and toasts %s', async (n, text) => {
    await open();
    fb.bundles.get('b1')!.deps.push(dep('a', 'b'));
    await s().refresh();
    const { api } = await import('../ipc/ipc');
    const whole = { tasks: [{ id: 'a' }, { id: 'b' }], cycles: [], written_back: 0 };
    vi.mocked(api.computeSchedule).mockImplementation(async (_b, _c, write) =>
      write ? { tasks: [{ id: 'a' }], cycles: [], written_back: n } : whole,
    );
    s().say('');
    await s().cascadeDates('a');
    expect(s().schedule).toEqual(whole);
    if (text) expect(s().toast).toBe(text);
    else expect(s().toast).not.toMatch(/Shifted/);
  });
});
