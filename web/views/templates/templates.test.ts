import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../ipc/ipc';
import { columnTypes } from '../../registry/registry';
import {
  BUILTIN_KEYS,
  applyBuiltinTemplate,
  builtinProjectTemplates,
  startingLabel,
} from './builtins';
import { galleryOptions, loadTemplateGallery } from './store';

afterEach(() => vi.restoreAllMocks());

describe('the built-ins', () => {
  it.each([
    ['projects', 6, 3],
    ['tasks', 4, 3],
    ['crm', 7, 4],
    ['bugs', 6, 3],
    ['prince2', 10, 5],
    ['pmbok', 9, 5],
    ['agile', 8, 5],
    ['scrum', 7, 3],
  ])('%s has %i columns and %i groups of known types', (key, cols, groups) => {
    const t = builtinProjectTemplates[key];
    expect(t.columns).toHaveLength(cols);
    expect(t.groups).toHaveLength(groups);
    for (const c of t.columns) expect(Object.hasOwn(columnTypes, c.type)).toBe(true);
  });

  it('give every group a starting label of the first status column', () => {
    for (const key of BUILTIN_KEYS) {
      const t = builtinProjectTemplates[key];
      for (const g of t.groups) expect(startingLabel(t, g), `${key} ${g.title}`).not.toBeNull();
    }
    const bugs = builtinProjectTemplates.bugs;
    expect(startingLabel(bugs, bugs.groups[2])).toBe(2);
  });
});

// A fake command client that records the calls and hands out ids.
function fakeBoard() {
  const calls: string[] = [];
  let n = 0;
  vi.spyOn(api, 'getBoard').mockResolvedValue({
    groups: [{ id: 'g-old' }],
    columns: [{ id: 'c-old' }],
  });
  vi.spyOn(api, 'deleteGroup').mockImplementation(
    async (id: string) => void calls.push(`-g ${id}`),
  );
  vi.spyOn(api, 'deleteColumn').mockImplementation(
    async (id: string) => void calls.push(`-c ${id}`),
  );
  vi.spyOn(api, 'createColumn').mockImplementation(async (_b: string, title: string) => {
    calls.push(`+c ${title}`);
    if (title === 'Budget') throw new Error('disk full');
    return `col-${title}`;
  });
  vi.spyOn(api, 'createGroup').mockImplementation(async (_b: string, title: string) => {
    calls.push(`+g ${title}`);
    if (title === 'Next week') throw new Error('nope');
    return `grp-${title}`;
  });
  vi.spyOn(api, 'createItem').mockImplementation(async (_b: string, _g: string, name: string) => {
    calls.push(`+i ${name}`);
    return `item-${++n}`;
  });
  vi.spyOn(api, 'setCell').mockImplementation(async (item: string, col: string, value: unknown) => {
    calls.push(`set ${item} ${col} ${JSON.stringify(value)}`);
    return null;
  });
  vi.spyOn(api, 'listViews').mockResolvedValue([{ id: 'v1' }, { id: 'v2' }]);
  vi.spyOn(api, 'deleteView').mockImplementation(async (id: string) => void calls.push(`-v ${id}`));
  vi.spyOn(api, 'saveView').mockImplementation(async (_b: string, v: Record<string, unknown>) => {
    calls.push(`+v ${v.pos} ${v.name} ${v.kind}`);
    return 'v';
  });
  return calls;
}

describe('applying a built-in', () => {
  it('clears the board, builds columns, groups and labelled items, and goes on past failures', async () => {
    const calls = fakeBoard();
    const made = await applyBuiltinTemplate('B', 'tasks');
    expect(calls).toEqual([
      '-g g-old',
      '-c c-old',
      '+c Owner',
      '+c Status',
      '+c Priority',
      '+c Due date',
      '+g This week',
      '+i Draft weekly report',
      'set item-1 col-Status {"id":1}',
      '+i Chase supplier quote',
      'set item-2 col-Status {"id":1}',
      '+g Next week',
      '+g Done',
      '+i Issue site instruction',
      'set item-3 col-Status {"id":3}',
    ]);
    expect(made).toEqual({ 'This week': ['item-1', 'item-2'], Done: ['item-3'] });
  });

  it('a failed column is missing and the rest still come', async () => {
    const calls = fakeBoard();
    await applyBuiltinTemplate('B', 'projects');
    expect(calls.filter((c) => c.startsWith('+c'))).toHaveLength(6);
    expect(calls.filter((c) => c.startsWith('set'))).toHaveLength(6);
  });

  it('scrum replaces the views with its own eight, scrum board first', async () => {
    const calls = fakeBoard();
    await applyBuiltinTemplate('B', 'scrum');
    expect(calls.filter((c) => /^[-+]v/.test(c))).toEqual([
      '-v v1',
      '-v v2',
      '+v 0 Scrum board scrum',
      '+v 1 Table table',
      '+v 2 Timeline timeline',
      '+v 3 Calendar calendar',
      '+v 4 Workload workload',
      '+v 5 Chart chart',
      '+v 6 RAID log raid',
      '+v 7 Dashboard dashboard',
    ]);
  });

  it('skips a column type the registry does not know, with a warning', async () => {
    const calls = fakeBoard();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const t = builtinProjectTemplates.tasks;
    const saved = t.columns;
    t.columns = [...saved, { title: 'Mood', type: 'no-such-type' }];
    try {
      await applyBuiltinTemplate('B', 'tasks');
    } finally {
      t.columns = saved;
    }
    expect(calls).not.toContain('+c Mood');
    expect(warn).toHaveBeenCalledWith(
      '[template] skipping unsupported column type',
      'no-such-type',
      'Mood',
    );
  });

  it('an unknown key changes nothing', async () => {
    const calls = fakeBoard();
    expect(await applyBuiltinTemplate('B', 'toString')).toEqual({});
    expect(calls).toEqual([]);
  });
});

describe('the gallery', () => {
  it('lists the built-ins not hidden, then saved templates with their scope', () => {
    const opts = galleryOptions(
      [
        { id: 's2', name: 'Newest', icon: '', columns: 3, groups: 2, items: 7, scope: 'items' },
        {
          id: 's1',
          name: 'Mine',
          icon: '🏗',
          columns: 1,
          groups: 1,
          scope: 'structure',
          visibility: 'personal',
        },
      ],
      ['crm'],
    );
    expect(opts.map((o) => o.id)).toEqual([
      'projects',
      'tasks',
      'bugs',
      'prince2',
      'pmbok',
      'agile',
      'scrum',
      'saved:s2',
      'saved:s1',
    ]);
    expect(opts[0].meta).toBe('6 columns · 3 groups');
    expect(opts[7]).toEqual({
      id: 'saved:s2',
      name: 'Newest',
      icon: '📦',
      blurb: 'Company template — structure and items, exactly as saved',
      meta: '3 columns · 2 groups · 7 items',
    });
    expect(opts[8].blurb).toBe('Your personal template — structure only, no items');
    expect(opts[8].meta).toBe('1 columns · 1 groups');
  });

  it('falls back to the local list when the company overview fails, and to nothing after that', async () => {
    vi.spyOn(api, 'templateOverview').mockRejectedValue(
      new Error('Command template_overview not found'),
    );
    const list = vi
      .spyOn(api, 'listTemplates')
      .mockResolvedValueOnce([{ id: 't', name: 'Local', scope: 'structure' }])
      .mockRejectedValueOnce(new Error('locked'));
    const first = await loadTemplateGallery();
    expect(first.options.map((o) => o.id)).toContain('saved:t');
    expect(first.options).toHaveLength(9);
    const second = await loadTemplateGallery();
    expect(second.saved).toEqual([]);
    expect(list).toHaveBeenCalledTimes(2);
  });
});
