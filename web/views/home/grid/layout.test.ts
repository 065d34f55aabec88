import { describe, expect, it } from 'vitest';
import { DEFAULT_ORDER, WIDGETS } from './catalogue';
import {
  ALL_SCOPE,
  dragHeight,
  dragWidth,
  heightChoices,
  layoutKey,
  mergeOrder,
  mergeShown,
  mergeSizes,
  moveKey,
  readLayout,
  spanOf,
  visibleKeys,
  widthName,
  widthOf,
} from './layout';

describe('the catalogue', () => {
  it('has every card once in the default order', () => {
    expect([...DEFAULT_ORDER].sort()).toEqual(WIDGETS.map((w) => w.key).sort());
  });
});

describe('stored order', () => {
  it('drops unknown keys and repeats and puts missing keys at their default places', () => {
    expect(mergeOrder(['kpis', 'nope', 'greet', 'kpis', 42])).toEqual([
      'kpis',
      'greet',
      ...DEFAULT_ORDER.slice(2),
    ]);
    // Every missing key goes back at its default index, so a lone key ends up at its own.
    expect(mergeOrder(['status'])).toEqual(DEFAULT_ORDER);
  });

  it.each([[null], ['text'], [{ a: 1 }], [[]]])('reads %j as the default order', (raw) => {
    expect(mergeOrder(raw)).toEqual(DEFAULT_ORDER);
  });
});

describe('stored shown cards and sizes', () => {
  it('takes stored flags over the defaults and ignores anything else', () => {
    const shown = mergeShown({ status: true, greet: false, nope: true, cal: 'no' });
    expect([shown.status, shown.greet, shown.cal, 'nope' in shown]).toEqual([
      true,
      false,
      true,
      false,
    ]);
  });

  it('keeps sizes that read as sizes and falls back to catalogue widths', () => {
    const sizes = mergeSizes({
      status: { w: 4, h: 260 },
      cal: { w: 'wide', h: 300 },
      recent: { w: 40, h: -3 },
      nope: { w: 4, h: 0 },
      groups: 'big',
    });
    expect(sizes).toEqual({
      status: { w: 4, h: 260 },
      cal: { w: 0, h: 300 },
      recent: { w: 12, h: 0 },
    });
    expect([widthOf(sizes, 'status'), widthOf(sizes, 'cal'), widthOf(sizes, 'projects')]).toEqual([
      4, 6, 9,
    ]);
  });
});

describe('layouts per scope', () => {
  const store = (entries: Record<string, unknown>) => {
    const text = new Map(
      Object.entries(entries).map(([k, v]) => [k, typeof v === 'string' ? v : JSON.stringify(v)]),
    );
    return (key: string) => text.get(key) ?? null;
  };

  it('names the keys with the scope for a programme only', () => {
    expect(layoutKey('order', ALL_SCOPE)).toBe('velora.home-order.v10b');
    expect(layoutKey('sizes', 'prog:p1')).toBe('velora.home-sizes.v10b.prog:p1');
  });

  const first = (key: string) => [key, ...DEFAULT_ORDER.filter((k) => k !== key)];

  it('a programme without a layout of its own reads the home one, part by part', () => {
    const read = store({
      'velora.home-widgets.v10b': { status: true },
      'velora.home-order.v10b': first('status'),
      'velora.home-order.v10b.prog:p1': first('evm'),
      'velora.home-sizes.v10b.prog:p1': '{broken',
    });
    const prog = readLayout('prog:p1', read);
    expect(prog.shown.status).toBe(true);
    expect(prog.order[0]).toBe('evm');
    expect(prog.sizes).toEqual({});
    expect(readLayout('prog:p2', read).order[0]).toBe('status');
  });

  it('unreadable home values give the defaults', () => {
    const layout = readLayout(ALL_SCOPE, store({ 'velora.home-widgets.v10b': 'not json' }));
    expect(layout.shown).toEqual(mergeShown(undefined));
    expect(layout.order).toEqual(DEFAULT_ORDER);
  });

  it('lists shown cards that exist, in order', () => {
    const layout = readLayout(ALL_SCOPE, store({}));
    const keys = visibleKeys(layout, (k) => k !== 'mytasks');
    expect(keys).toEqual(['greet', 'kpis', 'projects', 'programmes', 'cal', 'dueSoon', 'notes']);
  });
});

describe('moving cards', () => {
  it.each([
    [['a', 'b', 'c', 'd'], 'a', 'c', ['b', 'c', 'a', 'd']],
    [['a', 'b', 'c', 'd'], 'd', 'b', ['a', 'd', 'b', 'c']],
    [['a', 'b'], 'a', 'a', ['a', 'b']],
    [['a', 'b'], 'x', 'a', ['a', 'b']],
  ])('%j: %s onto %s', (order, key, target, out) => {
    expect(moveKey(order, key, target)).toEqual(out);
  });
});

describe('resizing with the pointer', () => {
  // 12 columns of 60px with 12px gaps: a card of n columns is 72n - 12 px wide.
  const wide = { columns: 12, columnWidth: 60, gap: 12 };
  // The same grid at 6 columns of 132px.
  const narrow = { columns: 6, columnWidth: 132, gap: 12 };
  it.each([
    ['from 6 columns, +144px', 420, 144, wide, 8],
    ['from 6 columns, -30px rounds back to 6', 420, -30, wide, 6],
    ['shrunk to nothing', 420, -1000, wide, 2],
    ['past the edge', 420, 5000, wide, 12],
    ['3 of 6 shown columns', 420, 0, narrow, 6],
    ['1 of 6 shown columns', 132, 0, narrow, 2],
  ])('%s', (_, start, dx, m, w) => {
    expect(dragWidth(start, dx, m)).toBe(w);
  });

  it.each([
    [1500, 1400],
    [95, 120],
    [264, 260],
    [265, 270],
  ])('a height of %ipx stores %i', (px, h) => expect(dragHeight(px)).toBe(h));

  it('names sizes and offers a custom height once', () => {
    expect([2, 3, 4, 6, 8, 9, 12, 5].map(widthName)).toEqual([
      '1/6',
      '1/4',
      '1/3',
      '1/2',
      '2/3',
      '3/4',
      'Full',
      '5/12',
    ]);
    expect(heightChoices(300).at(-1)).toEqual({ label: 'Custom · 300px', h: 300 });
    expect(heightChoices(360)).toHaveLength(6);
  });

  it.each([
    [12, 12, 12],
    [3, 6, 2],
    [2, 6, 1],
    [9, 6, 5],
  ])('a card %i twelfths wide spans %i of %i shown columns', (w, cols, span) => {
    expect(spanOf(w, cols)).toBe(span);
  });
});
