import { afterEach, describe, expect, it } from 'vitest';
import type { Item } from '../../board/types';
import {
  DAY,
  addLocalDays,
  arrowEnds,
  arrowPath,
  barLabel,
  barOf,
  chartRange,
  dragDates,
  dragDays,
  firstNames,
  clearOfBadge,
  headerTicks,
  todayBadge,
  initialsOf,
  passThroughPath,
  progressOf,
  rowWindow,
  selectRows,
  spanVisible,
  timelineValue,
  xOf,
  type Zoom,
} from './geometry';

const utc = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d);
const item = (id: string): Item => ({
  id,
  board_id: 'b',
  group_id: 'g',
  parent_id: null,
  name: id,
  pos: 0,
  created_at: 0,
  updated_at: 0,
  deleted_at: null,
});

describe('header ticks of each zoom', () => {
  // 2030-03-01 is a Friday; rows from 3 to 9 March give a range from 1 March.
  const rows = selectRows(
    [item('a')],
    () => ({ from: utc(2030, 3, 3), to: utc(2030, 3, 9) }),
    false,
  );
  const cases: { zoom: Zoom; width: number; labels: string[]; majors: string[] }[] = [
    {
      zoom: 'day',
      width: 0,
      labels: ['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11', '12'],
      majors: ['1', '4', '11'],
    },
    { zoom: 'week', width: 0, labels: ['4 Mar', '11 Mar'], majors: ['4 Mar', '11 Mar'] },
    // Column 0 is the 1st (of March); a view 1,000 px wide stretches to 152 days, into July.
    { zoom: 'month', width: 1000, labels: ['Mar', 'Apr', 'May', 'Jun', 'Jul'], majors: [] },
  ];
  it.each(cases)('$zoom', ({ zoom, width, labels, majors }) => {
    const range = chartRange(rows, zoom, width);
    const h = headerTicks(range, zoom);
    expect(h.ticks.map((t) => t.label)).toEqual(labels);
    if (zoom === 'day') {
      expect(h.ticks.filter((t) => t.major).map((t) => t.label)).toEqual(majors);
      // Saturdays and Sundays: 2-3 and 9-10 March.
      expect(h.weekends).toEqual([1, 2, 8, 9].map((k) => k * 34));
      expect(h.band).toBe(false);
    } else {
      expect(h.band).toBe(true);
    }
  });

  it.each([
    // first start (the chart begins two days before), days, month names over the day numbers:
    // at the first column, each 1st and each Monday at least five days on
    [
      utc(2030, 3, 3),
      12,
      [
        ['Mar 2030', 0],
        ['Mar 2030', 10],
      ],
    ],
    [
      utc(2030, 3, 27),
      12,
      [
        ['Mar 2030', 0],
        ['Apr 2030', 7],
      ],
    ],
    [
      utc(2030, 3, 30),
      12,
      [
        ['Apr 2030', 4],
        ['Apr 2030', 11],
      ],
    ],
    [
      utc(2030, 12, 20),
      30,
      [
        ['Dec 2030', 0],
        ['Dec 2030', 5],
        ['Jan 2031', 14],
        ['Jan 2031', 19],
        ['Jan 2031', 26],
      ],
    ],
  ])('day zoom names the months (from %d)', (from, days, months) => {
    const r = chartRange(
      selectRows([item('a')], () => ({ from, to: from }), false),
      'day',
      0,
    );
    const h = headerTicks({ ...r, days }, 'day');
    expect(h.months.map((m) => [m.label, m.x / r.z])).toEqual(months);
    expect(headerTicks(r, 'week').months).toEqual([]);
  });

  it.each([
    // label x, width, today x, chart width, where the label goes
    [6, 50, 300, 1000, 6],
    [286, 50, 300, 1000, 324],
    [250, 50, 300, 1000, 324],
    [330, 50, 300, 1000, 330],
    [6, 50, 5, 1000, 44],
    [956, 50, 995, 1000, 1004],
  ])('a label at %d, %d wide, keeps clear of the badge at %d', (x, w, today, width, placed) => {
    expect(clearOfBadge(x, w, todayBadge(today, width))).toBe(placed);
    expect(clearOfBadge(x, w, null)).toBe(x);
  });

  it('month zoom skips a first column late in its month', () => {
    const late = selectRows(
      [item('a')],
      () => ({ from: utc(2030, 3, 25), to: utc(2030, 4, 2) }),
      false,
    );
    const range = chartRange(late, 'month', 0);
    expect(headerTicks(range, 'month').ticks.map((t) => [t.label, t.x])).toEqual([['Apr', 9 * 5]]);
  });

  it('spans the view on a short project, and the project on a narrow view', () => {
    const r = chartRange(rows, 'month', 1000);
    expect(r.days).toBe(152);
    expect(r.width).toBe(760);
    const d = chartRange(rows, 'day', 0);
    // 1 March to 13 March (the last day plus four)
    expect(d.days).toBe(12);
    expect(d.height).toBe(40 + 40);
  });
});

describe('bars', () => {
  const rows = selectRows(
    [item('a')],
    () => ({ from: utc(2030, 3, 3), to: utc(2030, 3, 9) }),
    false,
  );
  const range = chartRange(rows, 'day', 0);
  it.each([
    ['first row at the left edge', utc(2030, 3, 3), utc(2030, 3, 9), 68, 7 * 34, false],
    ['point', utc(2030, 3, 5), utc(2030, 3, 5), 4 * 34, 34, true],
    ['range start', utc(2030, 3, 1), utc(2030, 3, 1), 0, 34, true],
    ['end before start keeps a sliver', utc(2030, 3, 5), utc(2030, 3, 3), 4 * 34, 0.6 * 34, false],
  ])('%s', (_n, from, to, x, width, point) => {
    expect(barOf(range, { from, to })).toEqual({ x, width, point });
  });

  it('labels inside, outside, and on points', () => {
    const wide = { x: 0, width: 200, point: false };
    const narrow = { x: 0, width: 20, point: false };
    const tl = { from: utc(2030, 3, 3), to: utc(2030, 3, 9), milestone: false };
    expect(barLabel(wide, tl, 'Ann, Bo', 'AS', 40)).toMatchObject({
      text: 'Ann, Bo · 40%',
      inside: true,
      initialsOutside: '',
    });
    expect(barLabel(wide, tl, '', 'AS', null)).toMatchObject({
      text: '7d',
      inside: true,
      initialsOutside: 'AS',
      outsideGap: 7,
    });
    expect(barLabel(narrow, tl, '', 'AS', null)).toMatchObject({
      text: 'AS · 7d',
      inside: false,
      outsideGap: 8,
    });
    expect(barLabel(narrow, { ...tl, milestone: true }, 'Ann', '', null)).toMatchObject({
      text: 'Ann',
      inside: false,
      outsideGap: 15,
    });
    expect(barLabel({ x: 0, width: 34, point: true }, tl, 'Ann', 'AS', 50)).toMatchObject({
      text: 'AS',
      inside: false,
    });
  });
});

describe('arrows of each link kind', () => {
  // Every kind draws finish to start; the route depends only on where the bars are.
  const rows = selectRows(
    [item('a')],
    () => ({ from: utc(2030, 3, 3), to: utc(2030, 3, 3) }),
    false,
  );
  const range = chartRange(rows, 'day', 0);
  it.each(['FS', 'SS', 'FF', 'SF'])('%s joins the predecessor end to the successor start', () => {
    // pred 3-4 March in row 0, succ from 8 March in row 2
    const ends = arrowEnds(range, 0, { to: utc(2030, 3, 4) }, 2, { from: utc(2030, 3, 8) });
    expect(ends.fromX).toBe(4 * 34);
    expect(ends.toX).toBe(7 * 34);
    expect(arrowPath(ends)).toBe(`M136 20H224V100H235M230 96L235 100L230 104`);
  });

  it('turns 9 px past the end and runs back when the successor starts earlier', () => {
    const ends = arrowEnds(range, 3, { to: utc(2030, 3, 6) }, 1, { from: utc(2030, 3, 4) });
    expect(arrowPath(ends)).toBe(`M204 140H213V60H99M94 56L99 60L94 64`);
  });

  it('draws arrows passing through the drawn rows as one line per turning x', () => {
    expect(passThroughPath([100, 100.04, 250], 16, 48)).toBe('M100 640V1920M250 640V1920');
    expect(passThroughPath([], 0, 16)).toBe('');
  });

  it('follows a dragged bar by its shift', () => {
    const ends = arrowEnds(range, 0, { to: utc(2030, 3, 4) }, 2, { from: utc(2030, 3, 8) }, 68);
    expect(ends.fromX).toBe(4 * 34 + 68);
  });
});

describe('rows and the critical filter', () => {
  const cells: Record<string, unknown> = {
    late: { from: utc(2030, 3, 9), to: utc(2030, 3, 9) },
    early: { from: utc(2030, 3, 1), to: utc(2030, 3, 2), critical: true },
    tie: { from: utc(2030, 3, 9), to: utc(2030, 3, 10), critical: true },
    nostart: { to: utc(2030, 3, 9), critical: true },
    text: 'soon',
    stringfrom: { from: '2030-03-01' },
  };
  const items = Object.keys(cells).map(item);
  it.each([
    [false, ['early', 'late', 'tie']],
    [true, ['early', 'tie']],
  ])('critical only %s', (crit, ids) => {
    expect(selectRows(items, (id) => cells[id], crit).map((r) => r.item.id)).toEqual(ids);
  });

  it('reads marks and progress shapes', () => {
    expect(timelineValue({ from: 5 })).toMatchObject({ from: 5, to: 5, critical: false });
    expect(timelineValue(null)).toBeNull();
    expect(
      [40, { percent: 120 }, { pct: 30 }, { value: -5 }, { value: 'x' }, NaN, '50'].map(progressOf),
    ).toEqual([40, 100, 30, 0, null, null, null]);
  });
});

describe('drag by calendar days', () => {
  const saved = process.env.TZ;
  afterEach(() => {
    process.env.TZ = saved;
  });

  it('rounds the pointer to whole days, below half a day nothing', () => {
    expect([16, 17, -16, -18, 100].map((dx) => dragDays(dx, 34))).toEqual([0, 1, 0, -1, 3]);
    expect(dragDates({ from: 0, to: DAY }, 'move', 0)).toBeNull();
  });

  it('resizing before the start makes a point', () => {
    const tl = { from: utc(2030, 3, 3), to: utc(2030, 3, 5) };
    expect(dragDates(tl, 'resize', -5)).toEqual({ from: tl.from, to: tl.from });
    expect(dragDates(tl, 'resize', 2)).toEqual({ from: tl.from, to: utc(2030, 3, 7) });
  });

  it('lands on local midnights across a daylight-saving change', () => {
    process.env.TZ = 'Europe/London';
    // Clocks go forward on Sunday 30 March 2025.
    const from = new Date(2025, 2, 28).getTime();
    const to = new Date(2025, 2, 29).getTime();
    const moved = dragDates({ from, to }, 'move', 3);
    expect(moved).toEqual({
      from: new Date(2025, 2, 31).getTime(),
      to: new Date(2025, 3, 1).getTime(),
    });
    // 24-hour steps would have landed an hour into the day.
    expect(moved!.from).not.toBe(from + 3 * DAY);
    expect(addLocalDays(moved!.from, -3)).toBe(from);
    // And the bar is drawn on whole day columns on both sides of the change.
    const rows = selectRows([item('a')], () => ({ from, to }), false);
    const range = chartRange(rows, 'day', 0);
    expect(xOf(range, moved!.from)).toBe(5 * 34);
  });
});

describe('people and windowing', () => {
  const people = [
    { id: 'p1', name: 'Ann Smith' },
    { id: 'p2', name: 'bo' },
    { id: 'p3', name: 'Cy de Vries' },
  ];
  it('first names and initials', () => {
    expect(firstNames({ ids: ['p1', 'gone', 'p2'] }, people)).toBe('Ann, bo');
    expect(firstNames('p3', people)).toBe('Cy');
    expect(initialsOf(['p3', 'p1', 'p2'], people)).toBe('CD AS');
    expect(initialsOf('p1', people)).toBe('');
  });

  it('draws the rows in view with a block either side', () => {
    expect(rowWindow(0, 400, 10_000)).toEqual([0, 16]);
    expect(rowWindow(40 * 1000, 400, 10_000)).toEqual([976, 1024]);
    expect(rowWindow(40 * 9990, 400, 10_000)).toEqual([9968, 10_000]);
    expect(spanVisible(5, 900, 100, 200)).toBe(true);
    expect(spanVisible(300, 900, 100, 200)).toBe(false);
  });
});
