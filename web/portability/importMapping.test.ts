import {
  cellValueFor,
  countWorkingDays,
  fieldSummary,
  fieldText,
  fieldValue,
  suggestMapping,
  validateMapping,
  type FieldKey,
  type ImportMapping,
} from './importMapping';
import type { PlanTask } from './plan';
import { at, planTask, projectPlan } from './testing/planParts';

const task = (extra: Partial<PlanTask> = {}) => planTask('7', { name: 'T', ...extra });
const plan = (tasks: PlanTask[], name = 'Plan') => projectPlan({ name, tasks });

describe('working days', () => {
  it.each([
    ['a Friday to the following Monday', at(2025, 3, 7), at(2025, 3, 10), 2],
    ['Monday to Friday', at(2025, 3, 3, 8), at(2025, 3, 7, 17), 5],
    ['the same Saturday', at(2025, 3, 8), at(2025, 3, 8, 23), 0],
    ['backwards', at(2025, 3, 14), at(2025, 3, 3), 10],
    ['a whole year', at(2025, 1, 1), at(2025, 12, 31), 261],
    ['a missing end', at(2025, 1, 1), null, 0],
    ['not a number', Number.NaN, at(2025, 1, 1), 0],
  ])('%s counts %i', (_, a, b, n) => {
    expect(countWorkingDays(a, b)).toBe(n);
  });
});

describe('field values and their example texts', () => {
  const full = task({
    start: at(2025, 3, 7),
    finish: at(2025, 3, 10),
    percentComplete: 50,
    work: 7.54,
    assignees: ['Ann', 'Bo'],
    cost: 12.5,
    notes: 'n',
    milestone: true,
    outlineLevel: 2,
  });

  it.each<[FieldKey, unknown, string]>([
    ['timeline', { from: at(2025, 3, 7), to: at(2025, 3, 10) }, '07/03/25 → 10/03/25'],
    ['start', at(2025, 3, 7), '07/03/25'],
    ['percent', 50, '50%'],
    ['work', 7.5, '7.5'],
    ['assignees', ['Ann', 'Bo'], 'Ann, Bo'],
    ['cost', 12.5, '12.5'],
    ['duration', 2, '2'],
    ['milestone', true, 'Yes'],
    ['outline', 2, '2'],
    ['wbs', '7', '7'],
  ])('%s is %j, shown as %j', (key, value, text) => {
    expect(fieldValue(full, key)).toEqual(value);
    expect(fieldText(key, fieldValue(full, key))).toBe(text);
  });

  it('has no data for empty, zero or missing fields', () => {
    const bare = task();
    const empty: FieldKey[] = ['timeline', 'start', 'finish', 'percent', 'work', 'assignees'];
    for (const key of [...empty, 'cost', 'notes', 'duration', 'milestone'] as FieldKey[]) {
      expect(fieldValue({ ...bare, cost: 0, work: 0, assignees: [] }, key)).toBeNull();
    }
    expect(fieldValue(task({ finish: at(2025, 1, 2) }), 'timeline')).toEqual({
      from: at(2025, 1, 2),
      to: at(2025, 1, 2),
    });
  });
});

describe('cell values by column kind', () => {
  const t = task({
    start: at(2025, 3, 7),
    finish: at(2025, 3, 10),
    percentComplete: 50,
    work: 7.5,
    assignees: ['Ann', 'Bo'],
    milestone: true,
  });

  it.each<[string, FieldKey, PlanTask, unknown]>([
    ['timeline', 'timeline', t, { from: at(2025, 3, 7), to: at(2025, 3, 10) }],
    ['timeline', 'start', t, { from: at(2025, 3, 7), to: at(2025, 3, 7) }],
    ['date', 'finish', t, { date: at(2025, 3, 10) }],
    ['progress', 'percent', task({ percentComplete: 49.6 }), { percent: 50 }],
    ['rating', 'percent', t, { value: 3 }],
    ['rating', 'percent', task({ percentComplete: 100 }), { value: 5 }],
    ['number', 'work', t, 7.5],
    ['number', 'work', task(), null],
    ['number', 'assignees', t, null],
    ['checkbox', 'milestone', t, { checked: true }],
    ['tags', 'assignees', t, { tags: ['Ann', 'Bo'] }],
    ['tags', 'wbs', t, { tags: ['7'] }],
    ['dropdown', 'assignees', t, { selected: 'Ann' }],
    ['people', 'assignees', t, null],
    ['text', 'assignees', t, 'Ann, Bo'],
    ['text', 'start', t, '07/03/25'],
    ['text', 'timeline', t, '07/03/25 → 10/03/25'],
    ['text', 'percent', t, '50'],
  ])('a %s column takes %s as %j', (kind, key, tk, value) => {
    expect(cellValueFor(kind, key, tk)).toEqual(value);
  });
});

describe('the suggested mapping and its problems', () => {
  it('suggests new columns for fields with data, but not dates alone, levels or ids', () => {
    const m = suggestMapping(
      plan([task({ start: at(2025, 1, 1), finish: at(2025, 1, 3), work: 2 }), task()], ''),
      'Site plan.XML',
    );
    expect(m.boardName).toBe('Site plan');
    expect(m.groupTitle).toBe('Imported plan');
    expect(m.makeParents && m.makeLinks).toBe(true);
    const chosen = Object.entries(m.fields).filter(([, c]) => c.mode !== 'skip');
    expect(chosen).toEqual([
      ['timeline', { mode: 'new', title: 'Timeline', kind: 'timeline' }],
      ['work', { mode: 'new', title: 'Hours', kind: 'number' }],
      ['duration', { mode: 'new', title: 'Duration', kind: 'number' }],
    ]);
    expect(suggestMapping(plan([], 'Named'), 'x.xml').boardName).toBe('Named');
  });

  it('reports each problem that blocks the import', () => {
    const m: ImportMapping = suggestMapping(plan([task()]), 'f.xml');
    m.boardName = '  ';
    m.fields.notes = { mode: 'new', title: 'Notes', kind: 'text' };
    m.fields.wbs = { mode: 'new', title: ' notes ', kind: 'text' };
    m.fields.cost = { mode: 'new', title: '', kind: 'number' };
    m.fields.percent = { mode: 'existing', columnId: 'c1', kind: 'progress' };
    m.fields.work = { mode: 'existing', columnId: 'c1', kind: 'number' };
    expect(validateMapping(m)).toEqual([
      'Give the new board a name.',
      'Cost: the new column needs a name.',
      'Two fields both want a column called "notes".',
      'Two fields are mapped to the same existing column.',
    ]);
    m.dest = 'current';
    m.fields.wbs = { mode: 'skip' };
    m.fields.cost = { mode: 'skip' };
    m.fields.work = { mode: 'skip' };
    expect(validateMapping(m)).toEqual([]);
  });

  it('counts the tasks with data and keeps three distinct examples', () => {
    const p = plan(['a', '', 'b', 'a', 'c', 'd'].map((notes) => task({ notes })));
    expect(fieldSummary(p, 'notes')).toEqual({ count: 5, examples: ['a', 'b', 'c'] });
  });
});
