import { describe, expect, it } from 'vitest';
import { column } from '../../board/testing/fakeApi';
import {
  autoWidth,
  colWidth,
  columnWindow,
  deadlineTint,
  drawnWidth,
  edgeScrollStep,
  evaluateColourRules,
  fitWidth,
  footerFloor,
  headFloor,
  labelFloor,
  readableTextColour,
  ruleMatches,
  statusStrip,
  tintColour,
  visibleWindow,
  type ColourRule,
} from './logic';

describe('columnWindow', () => {
  // name column 300, then five columns of 100: they span 300-400, 400-500, ... 700-800
  const widths = [100, 100, 100, 100, 100];
  it.each([
    ['all in view', 0, 1000, { first: 0, end: 5 }],
    ['the view ends inside the second column', 0, 450, { first: 0, end: 4 }],
    ['the view ends on the second column edge', 0, 400, { first: 0, end: 3 }],
    ['scrolled past the first three columns', 600, 150, { first: 1, end: 5 }],
    ['scrolled beyond every column', 900, 200, { first: 3, end: 5 }],
    ['a view narrower than the name column', 0, 200, { first: 0, end: 2 }],
  ])('%s', (_name, scrollLeft, viewport, expected) => {
    expect(columnWindow(widths, 300, scrollLeft, viewport)).toEqual(expected);
  });

  it('has nothing to draw without columns', () => {
    expect(columnWindow([], 300, 0, 1000)).toEqual({ first: 0, end: 0 });
  });
});

describe('visibleWindow', () => {
  it('windows short sections as well as long ones', () => {
    // a short section in view draws all its rows
    expect(visibleWindow(20, 40, 0, 600)).toEqual({ first: 0, end: 20, top: 0, bottom: 0 });
    // a short section below or above the view draws none (many small groups stay cheap)
    expect(visibleWindow(20, 40, -2000, 600)).toEqual({ first: 0, end: 0, top: 0, bottom: 800 });
    expect(visibleWindow(20, 40, 2000, 600)).toEqual({ first: 0, end: 0, top: 0, bottom: 800 });
    // 60 rows, scrolled 40 rows into the section: only the rows in view and the overscan
    expect(visibleWindow(60, 40, 1600, 600)).toEqual({
      first: 21,
      end: 60,
      top: 840,
      bottom: 0,
    });
    // 61 rows, scrolled 20 rows into the section: window = ceil(600/40) + 24 = 39 rows
    expect(visibleWindow(61, 40, 800, 600)).toEqual({
      first: 8,
      end: 47,
      top: 320,
      bottom: 14 * 40,
    });
  });

  it.each([
    ['above the section', 1000, -500, 0, 39],
    ['near the end', 1000, 39_500, 961, 1000],
    ['far below the view', 1000, -2000, 0, 0],
    ['far above the view', 1000, 1_000_000, 0, 0],
    ['unmeasured', 1000, null, 0, 60],
    ['unmeasured and short', 10, null, 0, 10],
  ])('clamps when %s', (_name, total, distance, first, end) => {
    const w = visibleWindow(total, 40, distance, 600);
    expect([w.first, w.end]).toEqual([first, end]);
    // the spacers keep the scroll height exact
    expect(w.top + (w.end - w.first) * 40 + w.bottom).toBe(total * 40);
  });

  it('uses 36 px without a row height and at least 1 px', () => {
    expect(visibleWindow(100, 0, 360, 360).first).toBe(0);
    expect(visibleWindow(100, undefined, 36 * 50, 360).first).toBe(50 - 12);
    expect(visibleWindow(100, -5, 80, 10).first).toBe(100 - 34); // 1 px rows: 10 + 24
  });
});

describe('column widths', () => {
  it('follows the type floor, the title floor and the stored width', () => {
    expect(labelFloor('Status')).toBe(122);
    expect(labelFloor('x'.repeat(60))).toBe(360);
    expect(autoWidth(column('a', 'text', 1, { title: 'Notes' }))).toBe(160);
    expect(autoWidth(column('a', 'timeline', 1, { title: 'Plan' }))).toBe(310);
    expect(autoWidth(column('a', 'text', 1, { title: 'A very long column title here' }))).toBe(
      Math.round(29 * 7.3) + 78,
    );
    expect(colWidth(column('a', 'text', 1, { width: 20 }))).toBe(44);
    expect(colWidth(column('a', 'text', 1, { width: 233 }))).toBe(233);
  });

  it.each([
    // type, title, stored width, fit, footer, drawn
    ['number', 'Qty', 0, 999, '', headFloor('Qty')],
    ['number', 'Est. Hours', 0, 0, '', headFloor('Est. Hours')],
    ['number', 'Budget', 0, 0, 'SUM £1,250,000.00', footerFloor('SUM £1,250,000.00')],
    ['people', 'Owner', 0, 0, '3 people', headFloor('Owner')],
    ['priority', 'Priority', 0, 0, '', headFloor('Priority')],
    ['status', 'Status', 0, 999, '100% done', 150],
    ['status', 'x'.repeat(80), 0, 0, '', 360],
    ['number', 'Budget', 60, 0, 'SUM £25,000.00', 60],
    ['timeline', 'Plan', 120, 0, '', 250],
    ['text', 'Notes', 0, 222, '', 222],
    ['text', 'Notes', 0, 160, 'x'.repeat(40), footerFloor('x'.repeat(40))],
  ])(
    'draws a %s column "%s" (stored %d, fit %d, footer %j) at %d',
    (type, title, width, fit, footer, drawn) => {
      expect(drawnWidth(column('c', type, 1, { title, width }), fit, footer)).toBe(drawn);
    },
  );

  it('leaves a number head room for its grip, icon, title and menu', () => {
    // Grip 14, icon 14, menu 18, padding 16 and gaps 12 beside a title of up to ~8 px a
    // character: the fixed 110 cut "Owner" to "Ow…".
    expect(headFloor('Owner')).toBeGreaterThanOrEqual(74 + 44);
    expect(headFloor('Budget')).toBeGreaterThanOrEqual(74 + 49);
    expect(footerFloor('')).toBe(0);
  });

  it('fits to the longest text of the first 400 items, at most 420', () => {
    const col = column('c', 'text', 1, { title: 'Notes' });
    const items = Array.from({ length: 500 }, (_, i) => ({ id: `i${i}` }));
    const text = (n: number) => (id: string) =>
      id === 'i3' ? 'x'.repeat(n) : id === 'i450' ? 'y'.repeat(200) : null;
    expect(fitWidth(col, items, (id) => text(30)(id))).toBe(Math.round(30 * 7.1) + 28);
    expect(fitWidth(col, items, (id) => text(10)(id))).toBe(160);
    expect(fitWidth(col, items, (id) => (id === 'i1' ? 'z'.repeat(100) : null))).toBe(420);
    expect(fitWidth(col, items, () => null)).toBe(160);
  });

  it('scrolls faster nearer the edge while dragging a column', () => {
    expect(edgeScrollStep(110)).toBe(0);
    expect(edgeScrollStep(0)).toBe(38);
    expect(edgeScrollStep(55)).toBe(Math.ceil(0.25 * 38));
  });
});

describe('colours', () => {
  it.each([
    ['#ffcb00', '#1c1f3b'],
    ['#ffffff', '#1c1f3b'],
    ['#B23A48', '#ffffff'],
    ['fff', '#1c1f3b'],
    ['#368151ff', '#ffffff'],
    ['not a colour', '#ffffff'],
  ])('readable text on %s is %s', (bg, fg) => {
    expect(readableTextColour(bg)).toBe(fg);
  });

  it('tints as rgba', () => {
    expect(tintColour('#0086c0')).toBe('rgba(0, 134, 192, 0.16)');
    expect(tintColour('abc', 0.18)).toBe('rgba(170, 187, 204, 0.18)');
    expect(tintColour(null)).toBe('rgba(128, 128, 128, 0.16)');
  });
});

describe('colour rules', () => {
  const status = column('st', 'status', 1, {
    settings: {
      labels: [
        { id: 0, text: 'Stuck' },
        { id: 1, text: 'Done' },
      ],
    },
  });
  const num = column('n', 'number', 2);
  const date = column('d', 'date', 3);
  const now = new Date(2024, 5, 15, 14, 0).getTime();
  const day = (d: number) => ({ date: new Date(2024, 5, d).getTime() });

  it.each([
    [
      'eq on an empty status counts as its first label',
      'eq',
      'Stuck',
      undefined,
      null,
      status,
      true,
    ],
    ['eq on a label id', 'eq', 'done', undefined, { id: 1 }, status, true],
    ['neq', 'neq', 'Done', undefined, { id: 0 }, status, true],
    ['contains needs a value', 'contains', '', undefined, 'abc', undefined, false],
    ['not_contains', 'not_contains', 'x', undefined, 'abc', undefined, true],
    ['empty', 'empty', '', undefined, '  ', undefined, true],
    ['not_empty', 'not_empty', '', undefined, 'a', undefined, true],
    ['gt on money text', 'gt', '1000', undefined, '£1,200', num, true],
    ['lte', 'lte', '5', undefined, 5, num, true],
    ['gt on nothing', 'gt', '0', undefined, null, num, false],
    ['between with bounds reversed', 'between', '10', '5', 7, num, true],
    ['between outside', 'between', '10', '5', 11, num, false],
    ['hours of time tracking', 'gte', '2', undefined, { hours: 3 }, undefined, true],
    ['overdue yesterday', 'overdue', '', undefined, day(14), date, true],
    ['overdue today', 'overdue', '', undefined, day(15), date, false],
    ['due_within 0 today', 'due_within', '0', undefined, day(15), date, true],
    ['due_within 0 yesterday', 'due_within', '0', undefined, day(14), date, false],
    ['due_within 3 as text', 'due_within', '3', undefined, '17/06/2024', undefined, true],
    ['unknown operator', 'sounds_like', 'x', undefined, 'x', undefined, false],
  ])('%s', (_name, op, value, value2, cell, col, expected) => {
    expect(ruleMatches({ op, value, value2 }, cell, col, now)).toBe(expected);
  });

  it('first enabled match wins, per row and per cell; failing readers are skipped', () => {
    const rule = (id: string, extra: Partial<ColourRule>): ColourRule => ({
      id,
      columnId: 'n',
      op: 'gt',
      value: '0',
      colour: '#B23A48',
      scope: 'row',
      enabled: true,
      ...extra,
    });
    const rules = [
      rule('off', { enabled: false, colour: '#000000' }),
      rule('broken', { columnId: 'boom', colour: '#111111' }),
      rule('r1', { colour: '#A96131' }),
      rule('r2', { colour: '#368151' }),
      rule('c1', { scope: 'cell', columnId: 'st', op: 'eq', value: 'Stuck', colour: '#ffcb00' }),
      rule('c2', { scope: 'cell', columnId: 'st', op: 'empty', colour: '#808080' }),
      rule('none', { columnId: '' }),
    ];
    const cols = new Map([
      ['n', num],
      ['st', status],
    ]);
    const got = evaluateColourRules(
      rules,
      (id) => {
        if (id === 'boom') throw new Error('no');
        return id === 'n' ? 4 : { id: 0 };
      },
      (id) => cols.get(id),
      now,
    );
    expect(got).toEqual({
      row: { colour: '#A96131', scope: 'row', columnId: 'n' },
      cells: { st: { colour: '#ffcb00', scope: 'cell', columnId: 'st' } },
    });
  });
});

describe('section figures', () => {
  const now = 1_000_000_000_000;
  it.each([
    [{ to: now - 1 }, true, 'green'],
    [{ to: now - 1 }, false, 'red'],
    [{ to: now + 259_199_999 }, false, 'amber'],
    [{ to: now + 259_200_000 }, false, null],
    [{ from: now }, false, null],
  ])('deadline tint of %j (complete %s) is %s', (value, complete, tint) => {
    expect(deadlineTint(value, complete, now)).toBe(tint);
  });

  it('counts status labels in label order, numbers and objects alike', () => {
    const col = column('st', 'status', 1, {
      settings: {
        labels: [
          { id: 0, text: 'Open', color: '#111111' },
          { id: 1, text: 'Doing', color: '#222222' },
          { id: 2, text: 'Done', color: '#333333' },
        ],
      },
    });
    expect(statusStrip(col, [{ id: 2 }, 2, { id: 0 }, null, 'x'])).toEqual([
      { id: 0, text: 'Open', color: '#111111', count: 1 },
      { id: 2, text: 'Done', color: '#333333', count: 2 },
    ]);
  });
});
