// @vitest-environment jsdom
import { suggestMapping, type ImportMapping } from './importMapping';
import type { PlanTask, ProjectPlan } from './plan';
import { importFailure, importNotice, runPlanImport, type ImportBackend } from './planImport';
import { readProjectXml } from './planReader';
import { OTHER_WRITER_PLAN } from './testing/planFixtures';
import { planTask as task, projectPlan } from './testing/planParts';

interface Made {
  boards: { name: string; icon: string; kind: string; scaffold: boolean }[];
  groups: { boardId: string; title: string }[];
  columns: { id: string; title: string; kind: string; settings: unknown }[];
  items: { id: string; name: string; parent: string | null }[];
  cells: Map<string, unknown>;
  links: [string, string, string, number][];
}

// A backend that keeps what it is asked to make and, like the real one, takes whole days of
// lag only.
function fakeBackend(failOn: string | null = null): { backend: ImportBackend; made: Made } {
  const made: Made = {
    boards: [],
    groups: [],
    columns: [],
    items: [],
    cells: new Map(),
    links: [],
  };
  let n = 0;
  const fail = (cmd: string) => {
    if (cmd === failOn) throw 'Column title is too long';
  };
  const backend: ImportBackend = {
    createBoard: async (name, icon, kind, scaffold) => {
      made.boards.push({ name, icon: icon!, kind: kind!, scaffold: scaffold! });
      return 'b-new';
    },
    createGroup: async (boardId, title) => {
      made.groups.push({ boardId, title });
      return 'g1';
    },
    createColumn: async (_b, title, kind, settings) => {
      fail('createColumn');
      const id = `c${++n}`;
      made.columns.push({ id, title, kind, settings });
      return id;
    },
    createItem: async (_b, _g, name, parent) => {
      const id = `i${++n}`;
      made.items.push({ id, name, parent: parent ?? null });
      return id;
    },
    setCell: async (itemId, columnId, value) => {
      made.cells.set(`${itemId}/${columnId}`, value);
      return { fired: [], notifications: [], errors: [] };
    },
    setDependency: async (pred, succ, kind, lag) => {
      if (!Number.isInteger(lag)) throw 'lag must be a whole number';
      made.links.push([pred, succ, kind!, lag!]);
      return null;
    },
  };
  return { backend, made };
}

const plan = (tasks: PlanTask[], deps: ProjectPlan['deps'] = []) =>
  projectPlan({ name: 'P', tasks, deps });
const nameOf = (made: Made, id: string | null) => made.items.find((i) => i.id === id)?.name ?? null;

describe('importing a plan', () => {
  it('makes a new board from a file another program wrote', async () => {
    const { plan: p } = readProjectXml(OTHER_WRITER_PLAN);
    const mapping = suggestMapping(p, 'racking.xml');
    const { backend, made } = fakeBackend();
    const outcome = await runPlanImport(
      { plan: p, mapping, fileName: 'racking.xml', currentBoardId: null },
      backend,
    );
    expect(made.boards).toEqual([
      { name: 'Warehouse racking', icon: '📊', kind: 'project', scaffold: false },
    ]);
    expect(made.groups).toEqual([{ boardId: 'b-new', title: 'Imported plan' }]);
    expect(made.columns.map((c) => [c.title, c.kind, c.settings])).toEqual([
      ['Timeline', 'timeline', {}],
      ['Progress', 'progress', {}],
      ['Hours', 'number', { unit: 'h' }],
      ['Team', 'tags', { options: ['Jo Bloggs', 'Rack Co'] }],
      ['Cost', 'number', { unit: '£' }],
      ['Notes', 'text', {}],
      ['Duration', 'number', { unit: 'd' }],
      ['Milestone', 'checkbox', {}],
    ]);
    expect(made.items.map((i) => [i.name, nameOf(made, i.parent)])).toEqual([
      ['Design', null],
      ['Survey site', 'Design'],
      ['Drawings signed off', 'Design'],
      ['Install', null],
    ]);
    const cell = (item: string, column: string) => {
      const i = made.items.find((x) => x.name === item)!.id;
      const c = made.columns.find((x) => x.title === column)!.id;
      return made.cells.get(`${i}/${c}`);
    };
    expect(cell('Survey site', 'Hours')).toBe(7.5);
    expect(cell('Install', 'Hours')).toBeUndefined();
    expect(cell('Install', 'Team')).toEqual({ tags: ['Rack Co', 'Jo Bloggs'] });
    expect(cell('Install', 'Duration')).toBe(10);
    expect(cell('Drawings signed off', 'Milestone')).toEqual({ checked: true });
    expect(made.links).toEqual([
      [made.items[1].id, made.items[2].id, 'FS', 0],
      [made.items[2].id, made.items[3].id, 'SS', 1],
    ]);
    expect(importNotice(outcome)).toBe(
      `Imported 4 items, ${made.cells.size} values across 8 columns, 2 links into a new project`,
    );
  });

  it('rebuilds the hierarchy from outline levels, skipping levels that are not there', async () => {
    const { backend, made } = fakeBackend();
    const tasks = [
      task('a'),
      task('b', { outlineLevel: 3 }),
      task('c', { outlineLevel: 2 }),
      task('d', { outlineLevel: 3 }),
      task('e', { outlineLevel: 2 }),
      task('f', { outlineLevel: 1 }),
      task('g', { outlineLevel: 2 }),
    ];
    const mapping = suggestMapping(plan(tasks), 'x.xml');
    await runPlanImport(
      { plan: plan(tasks), mapping, fileName: 'x.xml', currentBoardId: null },
      backend,
    );
    expect(made.items.map((i) => [i.name, nameOf(made, i.parent)])).toEqual([
      ['a', null],
      ['b', null],
      ['c', 'a'],
      ['d', 'c'],
      ['e', 'a'],
      ['f', null],
      ['g', 'f'],
    ]);
    mapping.makeParents = false;
    const flat = fakeBackend();
    await runPlanImport(
      { plan: plan(tasks), mapping, fileName: 'x.xml', currentBoardId: null },
      flat.backend,
    );
    expect(flat.made.items.every((i) => i.parent === null)).toBe(true);
  });

  it('keeps the hierarchy of a file whose levels start at 0', async () => {
    const xml =
      '<?xml version="1.0"?><Project xmlns="http://schemas.microsoft.com/project"><Tasks>' +
      [
        ['Phase', 0],
        ['Dig', 1],
        ['Pour', 1],
        ['Cure', 2],
        ['Handover', 0],
      ]
        .map(
          ([name, level], i) =>
            `<Task><UID>${i + 1}</UID><Name>${name}</Name><OutlineLevel>${level}</OutlineLevel></Task>`,
        )
        .join('') +
      '</Tasks></Project>';
    const read = readProjectXml(xml).plan;
    const { backend, made } = fakeBackend();
    await runPlanImport(
      {
        plan: read,
        mapping: suggestMapping(read, 'x.xml'),
        fileName: 'x.xml',
        currentBoardId: null,
      },
      backend,
    );
    expect(made.items.map((i) => [i.name, nameOf(made, i.parent)])).toEqual([
      ['Phase', null],
      ['Dig', 'Phase'],
      ['Pour', 'Phase'],
      ['Cure', 'Pour'],
      ['Handover', null],
    ]);
  });

  it('skips links the backend refuses and counts only those made', async () => {
    const { backend, made } = fakeBackend();
    const p = plan(
      [task('a'), task('b'), task('c')],
      [
        { predId: 'a', succId: 'b', type: 'FS', lagDays: 1.5 },
        { predId: 'b', succId: 'c', type: 'FF', lagDays: 2 },
        { predId: 'a', succId: 'zz', type: 'FS', lagDays: 0 },
      ],
    );
    const outcome = await runPlanImport(
      { plan: p, mapping: suggestMapping(p, 'x.xml'), fileName: 'x.xml', currentBoardId: null },
      backend,
    );
    expect(made.links).toEqual([['i2', 'i3', 'FF', 2]]);
    expect(outcome.links).toBe(1);
    const noLinks = { ...suggestMapping(p, 'x.xml'), makeLinks: false };
    const second = fakeBackend();
    await runPlanImport(
      { plan: p, mapping: noLinks, fileName: 'x.xml', currentBoardId: null },
      second.backend,
    );
    expect(second.made.links).toEqual([]);
  });

  it('adds to the open board, reusing an existing column', async () => {
    const { backend, made } = fakeBackend();
    const p = plan([task('a', { percentComplete: 50, notes: 'n' })]);
    const mapping: ImportMapping = {
      ...suggestMapping(p, 'x.xml'),
      dest: 'current',
      groupTitle: '  ',
    };
    mapping.fields.percent = { mode: 'existing', columnId: 'stars', kind: 'rating' };
    mapping.fields.notes = { mode: 'new', title: ' ', kind: 'text' };
    const outcome = await runPlanImport(
      { plan: p, mapping, fileName: 'x.xml', currentBoardId: 'b-open' },
      backend,
    );
    expect(made.boards).toEqual([]);
    expect(made.groups).toEqual([{ boardId: 'b-open', title: 'Imported plan' }]);
    expect(made.columns.map((c) => c.title)).toEqual(['Notes']);
    expect(made.cells.get('i2/stars')).toEqual({ value: 3 });
    expect(importNotice(outcome)).toBe('Imported 1 items, 2 values across 2 columns');
  });

  it('names a new board after the file when the name is blank', async () => {
    const { backend, made } = fakeBackend();
    const p = plan([task('a')]);
    const mapping = { ...suggestMapping(p, 'x.xml'), boardName: ' ', dest: 'current' as const };
    await runPlanImport({ plan: p, mapping, fileName: 'Site.XML', currentBoardId: null }, backend);
    expect(made.boards.map((b) => b.name)).toEqual(['Site']);
  });

  it('stops at a failed step with the command’s own sentence and keeps what was made', async () => {
    const { backend, made } = fakeBackend('createColumn');
    const p = plan([task('a', { notes: 'x' })]);
    const run = runPlanImport(
      { plan: p, mapping: suggestMapping(p, 'x.xml'), fileName: 'x.xml', currentBoardId: null },
      backend,
    );
    await expect(run).rejects.toBe('Column title is too long');
    expect(importFailure('Column title is too long')).toBe(
      'MS Project import failed: Column title is too long',
    );
    expect(made.boards).toHaveLength(1);
    expect(made.items).toEqual([]);
  });
});
