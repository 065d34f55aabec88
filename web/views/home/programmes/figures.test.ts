import { describe, expect, it } from 'vitest';
import {
  deleteText,
  fullMoney,
  keyMilestones,
  parseAmount,
  programmeFigures,
  readProgrammes,
  shortMoney,
  type Programme,
  type ProjectFacts,
} from './figures';
import { budgetTone, programmeBudget, rollupIds, type Rollup } from './budget';
import { roadmap } from './roadmap';
import { DAY, NOW, dated, late, projectFacts } from './testing/facts';

const project = (id: string, extra: Partial<ProjectFacts> = {}) =>
  projectFacts({ id, name: `${id} project`, icon: '', color: '#123456' }, { total: 10, ...extra });

function prog(board_ids: string[], extra: Partial<Programme> = {}): Programme {
  return {
    id: 'p',
    name: 'North',
    description: '',
    color: '',
    board_ids,
    archived: false,
    created_at: 0,
    ...extra,
  };
}

describe('programme figures', () => {
  it.each([
    ['no projects', [], 'none'],
    ['nothing overdue', [0, 0], 'ok'],
    ['4 and 1 overdue', [4, 1], 'risk'],
    ['5 in one project', [5, 0], 'off'],
  ] as const)('tone with %s', (_name, counts, tone) => {
    const loaded = counts.map((n, i) => project(`b${i}`, { overdue: late(n) }));
    const f = programmeFigures(prog(loaded.map((s) => s.board.id)), 0, loaded, null, NOW);
    expect(f.tone).toBe(tone);
    expect(f.overdue).toBe(counts.reduce((a: number, n: number) => a + n, 0));
  });

  it('takes only its own loaded projects and rounds their mean progress', () => {
    const loaded = [
      project('a', { pct: 33 }),
      project('b', { pct: 66 }),
      project('c', { pct: 100 }),
    ];
    // (33 + 66) / 2 = 49.5, rounded to 50; "gone" is not loaded and does not count
    const f = programmeFigures(prog(['a', 'b', 'gone']), 0, loaded, null, NOW);
    expect(f.projects.map((s) => s.board.id)).toEqual(['a', 'b']);
    expect(f.pct).toBe(50);
    expect(programmeFigures(prog([]), 0, loaded, null, NOW).pct).toBe(0);
  });

  it('falls back to the palette by position and keeps its own colour', () => {
    expect(programmeFigures(prog([]), 9, [], null, NOW).color).toBe('#A78BFA');
    expect(programmeFigures(prog([], { color: '#000000' }), 9, [], null, NOW).color).toBe(
      '#000000',
    );
  });

  it('reads money from the record, else from the local figures when its budget is 0', () => {
    const local = { budget: 500, spent: 20 };
    const own = programmeFigures(prog([], { budget: 900, spent: 100 }), 0, [], local, NOW);
    expect([own.bud, own.spent]).toEqual([900, 100]);
    const kept = programmeFigures(prog([], { budget: 0 }), 0, [], local, NOW);
    expect([kept.bud, kept.spent]).toEqual([500, 20]);
    const none = programmeFigures(prog([]), 0, [], null, NOW);
    expect([none.bud, none.spent]).toEqual([0, 0]);
  });

  it('picks the next item: recent due or overdue first, else the soonest next date', () => {
    const a = project('a', {
      overdue: [dated('long late', NOW - 2 * DAY), dated('just late', NOW - DAY / 2)],
      dueSoon: [dated('soon', NOW + DAY)],
    });
    expect(programmeFigures(prog(['a']), 0, [a], null, NOW).next).toEqual({
      t: NOW - DAY / 2,
      name: 'just late',
      project: 'a project',
    });
    const b = project('b', { nextDue: NOW + 20 * DAY, nextItem: { id: 'x', name: 'Later' } });
    const c = project('c', { nextDue: NOW + 9 * DAY, nextItem: { id: 'y', name: 'Sooner' } });
    expect(programmeFigures(prog(['b', 'c']), 0, [b, c], null, NOW).next?.name).toBe('Sooner');
    expect(programmeFigures(prog([]), 0, [], null, NOW).next).toBeNull();
  });

  it('names up to six people, busiest across projects first', () => {
    const a = project('a', {
      people: [
        ['Ann', 1],
        ['Bo', 3],
        ['Cy', 1],
        ['Di', 1],
      ],
    });
    const b = project('b', {
      people: [
        ['Ann', 4],
        ['Ed', 1],
        ['Flo', 1],
        ['Gus', 1],
      ],
    });
    const f = programmeFigures(prog(['a', 'b']), 0, [a, b], null, NOW);
    expect(f.people).toHaveLength(6);
    expect(f.people.slice(0, 2)).toEqual(['Ann', 'Bo']);
  });
});

describe('records from the backend', () => {
  it('reads lists in either form and tolerates odd board ids', () => {
    const rows = [
      { id: 'a', name: 'A', board_ids: null, archived: 1, color: '', description: '' },
      { id: 'b', name: 'B', board_ids: ['x', 7, 'x', 'y'], archived: 0, budget: 10 },
      { name: 'no id' },
    ];
    const list = readProgrammes(rows);
    expect(list.map((p) => [p.id, p.board_ids, p.archived])).toEqual([
      ['a', [], true],
      ['b', ['x', 'y'], false],
    ]);
    expect(list[1].budget).toBe(10);
    expect(readProgrammes({ programmes: rows })).toEqual(list);
    expect(readProgrammes('nonsense')).toEqual([]);
  });
});

describe('money texts', () => {
  it.each([
    [0, '£0'],
    [950.4, '£950'],
    [1_500, '£2k'],
    [12_345, '£12k'],
    [2_345_678, '£2.35m'],
  ])('short form of %d is %s', (n, out) => expect(shortMoney(n)).toBe(out));

  it.each([
    [250.5, 'GBP', '£250.50'],
    [1250.5, 'GBP', '£1,251'],
    [5000, 'GBP', '£5,000'],
    [2_500_000, 'GBP', '£2.5m'],
    [5000, 'EUR', '€5,000'],
    [1234.6, 'pounds', '£1,235'],
  ])('full form of %d in %s is %s', (n, code, out) =>
    expect(fullMoney(n, code, 'en-GB')).toBe(out),
  );

  it.each([
    ['£1,250.50', 1250.5],
    ['abc', 0],
    ['', 0],
    ['1.2.3', 0],
    ['-20', 20],
    [' 800 ', 800],
  ])('typed %j reads as %d', (typed, n) => expect(parseAmount(typed)).toBe(n));
});

describe('programme budget card', () => {
  const roll = (budget: number, cost = 0, currency = 'GBP'): Rollup => ({ budget, cost, currency });

  it('adds up project budgets until the programme has its own, then flags over-allocation', () => {
    const ps = [project('a'), project('b')];
    const rollups = new Map([
      ['a', roll(600)],
      ['b', roll(400, 0, 'EUR')],
    ]);
    const sum = programmeBudget(prog(['a', 'b']), ps, rollups, undefined, null);
    expect([sum.budget, sum.basis, sum.overAllocated, sum.currency]).toEqual([
      1000,
      'projects',
      false,
      'EUR',
    ]);
    const own = programmeBudget(prog(['a', 'b']), ps, rollups, { budget: 800, spent: 0 }, null);
    expect([own.budget, own.basis, own.projectsBudget, own.overAllocated]).toEqual([
      800,
      'programme',
      1000,
      true,
    ]);
  });

  it('reads a project budget from a Budget number column until the board has one', () => {
    const s = project('a', {
      numTotals: [
        { title: 'Budget', sum: 5000 },
        { title: 'Hours', sum: 9 },
      ],
    });
    const line = (r?: Rollup) =>
      programmeBudget(prog(['a']), [s], new Map(r ? [['a', r]] : []), undefined, null).lines[0];
    expect(line().budget).toBe(5000);
    expect(line(roll(0)).budget).toBe(5000);
    expect(line(roll(2000)).budget).toBe(2000);
  });

  it('takes spend from spend columns, else the logged cost, plus the programme spend', () => {
    const cols = project('a', {
      numTotals: [
        { title: 'Actual cost', sum: 300 },
        { title: 'Spent', sum: 50 },
      ],
    });
    const plain = project('b', { numTotals: [{ title: 'Budget', sum: 1000 }] });
    const rollups = new Map([
      ['a', roll(0, 999)],
      ['b', roll(0, 120)],
    ]);
    const b = programmeBudget(prog(['a', 'b']), [cols, plain], rollups, undefined, {
      budget: 0,
      spent: 30,
    });
    expect(b.lines.map((l) => l.spend)).toEqual([350, 120]);
    // 350 + 120 + 30 programme spend
    expect(b.spend).toBe(500);
    expect(b.budget).toBe(1000);
    expect(b.tone).toBe('ok');
  });

  it.each([
    [0, 0, 'na'],
    [50, 0, 'na'],
    [90, 100, 'ok'],
    [91, 100, 'warn'],
    [100, 100, 'warn'],
    [101, 100, 'over'],
  ])('spend %d of %d is %s', (spend, budget, tone) => expect(budgetTone(spend, budget)).toBe(tone));

  it('asks roll-ups for each board once, sorted', () => {
    expect(rollupIds([prog(['c', 'a']), prog(['a', 'b'])])).toEqual(['a', 'b', 'c']);
  });
});

describe('key milestones', () => {
  it('lists only marked items, soonest first, at most eight', () => {
    const a = project('a', {
      dated: [
        dated('Site survey', NOW + 2 * DAY),
        dated('Client sign-off', NOW + 5 * DAY),
        dated('Pour', NOW + DAY, { marked: true }),
        dated('Launch', NOW - DAY, { marked: true }),
      ],
    });
    const list = keyMilestones([a], NOW);
    expect(list.map((m) => [m.name, m.reached])).toEqual([
      ['Launch', true],
      ['Pour', false],
    ]);
    const many = project('m', {
      dated: Array.from({ length: 12 }, (_, i) => dated(`Gateway ${i}`, NOW + i, { marked: true })),
    });
    expect(keyMilestones([many], NOW)).toHaveLength(8);
  });

  it('without marked items lists nothing, not ordinary tasks', () => {
    const a = project('a', {
      dated: [dated('Dig', NOW + DAY), dated('Handover', NOW + 9 * DAY, { done: true })],
    });
    expect(keyMilestones([a, project('c')], NOW)).toEqual([]);
  });
});

describe('roadmap', () => {
  const at = (y: number, m: number, d: number) => new Date(y, m, d).getTime();

  it('runs from the first month of the earliest start to the month after the latest finish', () => {
    const a = project('a', {
      pStart: at(2026, 0, 15),
      pFinish: at(2026, 1, 14),
      pct: 40,
      dated: [dated('Handover', at(2026, 1, 1)), dated('Dig', at(2026, 0, 20))],
    });
    const b = project('b', { pStart: at(2026, 2, 1), pFinish: at(2026, 2, 1) });
    const r = roadmap([a, b, project('undated')], at(2026, 1, 1))!;
    expect([r.start, r.end]).toEqual([at(2026, 0, 1), at(2026, 3, 1)]);
    expect(r.months.map((m) => m.label)).toEqual(['Jan 2026', 'Feb', 'Mar']);
    expect(r.bars.map((x) => x.id)).toEqual(['a', 'b']);
    const span = at(2026, 3, 1) - at(2026, 0, 1);
    expect(r.bars[0].left).toBeCloseTo(((at(2026, 0, 15) - r.start) / span) * 100);
    expect(r.bars[0].diamonds.map((d) => [d.name, d.reached])).toEqual([['Handover', false]]);
    // a one-day project still shows a bar
    expect(r.bars[1].width).toBe(1);
    expect(r.today).toBeCloseTo(((at(2026, 1, 1) - r.start) / span) * 100);
    expect(roadmap([a], at(2027, 0, 1))!.today).toBeNull();
  });

  it('has nothing to draw without dated projects', () => {
    expect(roadmap([project('a', { pStart: 5 })], NOW)).toBeNull();
  });
});

describe('delete question', () => {
  it.each([
    [1, '“A” will be removed from Programmes. The 1 project inside it is NOT deleted'],
    [3, '“A” will be removed from Programmes. The 3 projects inside it are NOT deleted'],
  ])('with %d project(s)', (n, start) => expect(deleteText('A', n).startsWith(start)).toBe(true));
});
