// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BoardBundle, CellValue, Column, Person } from '../../board/types';
import { bindValue, formulaVariables, numKey } from '../cellLogic';
import {
  avatarInitials,
  cellText,
  clearBoardCache,
  columnTypeOrder,
  columnTypes,
  contrastText,
  formatNumber,
  isOpenable,
  labelCounts,
  linkTarget,
  loadBoardCached,
  mirrorDisplay,
  openExternal,
  setBoardLoader,
} from '../registry';
import { boardRow } from './fixtures';

const col = (type: string, settings: Record<string, unknown> = {}, id = `c-${type}`): Column => ({
  id,
  board_id: 'b1',
  title: type[0].toUpperCase() + type.slice(1),
  type,
  settings,
  pos: 0,
  width: 0,
  hidden: 0,
});

const people: Person[] = [
  {
    id: 'p1',
    name: 'Ada Lovelace',
    email: '',
    avatar: '',
    color: '#5B54C9',
    tz: 'UTC',
    capacity_hours: 40,
  },
  {
    id: 'p2',
    name: 'Grace Hopper',
    email: '',
    avatar: 'GH',
    color: '#368151',
    tz: 'UTC',
    capacity_hours: 40,
  },
];

const STATUS = columnTypes.status.defaultSettings!;
const day = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();

beforeEach(() => localStorage.clear?.());

describe('type table', () => {
  it('holds the 22 types in menu order with their label, icon and width', () => {
    expect(columnTypeOrder).toHaveLength(22);
    const rows = columnTypeOrder.map((k) => [
      k,
      columnTypes[k].label,
      columnTypes[k].icon,
      columnTypes[k].width,
    ]);
    expect(rows).toEqual([
      ['text', 'Text', 'T', 200],
      ['status', 'Status', '◉', 180],
      ['priority', 'Priority', '⚑', 170],
      ['number', 'Numbers', '#', 150],
      ['date', 'Date', '📅', 175],
      ['timeline', 'Timeline', '▭', 480],
      ['people', 'People', '👤', 175],
      ['tags', 'Tags', '🏷', 190],
      ['dropdown', 'Dropdown', '▾', 185],
      ['checkbox', 'Checkbox', '☑', 150],
      ['progress', 'Progress', '▰', 165],
      ['rating', 'Rating', '★', 160],
      ['formula', 'Formula', 'ƒ', 170],
      ['link', 'Link', '🔗', 195],
      ['email', 'Email', '✉', 205],
      ['phone', 'Phone', '☎', 180],
      ['location', 'Location', '📍', 200],
      ['files', 'Files', '📎', 165],
      ['dependency', 'Dependency', '⇢', 195],
      ['worldclock', 'World Clock', '🌍', 185],
      ['time_tracking', 'Time Tracking', '⏱', 200],
      ['mirror', 'Mirror', '🪞', 195],
    ]);
  });

  it('gives new columns the stored default settings', () => {
    const defaults = Object.fromEntries(
      columnTypeOrder
        .filter((k) => columnTypes[k].defaultSettings)
        .map((k) => [k, columnTypes[k].defaultSettings]),
    );
    expect(defaults).toEqual({
      status: {
        labels: [
          { id: 0, text: 'Not started', color: '#8A94A6' },
          { id: 1, text: 'In progress', color: '#2F6FB5' },
          { id: 2, text: 'Blocked', color: '#B23A48' },
          { id: 3, text: 'Complete', color: '#368151' },
        ],
      },
      priority: {
        labels: [
          { id: 0, text: 'Low', color: '#7C8798' },
          { id: 1, text: 'Medium', color: '#2F6FB5' },
          { id: 2, text: 'High', color: '#A96131' },
          { id: 3, text: 'Critical', color: '#A32E3C' },
        ],
      },
      tags: { options: [] },
      dropdown: { options: ['Option A', 'Option B'], multi: false },
      rating: { max: 5 },
      formula: { src: '' },
      location: { provider: 'google' },
      worldclock: { tz: 'Europe/London' },
    });
  });

  it('sorts only the types that sort', () => {
    const sorting = columnTypeOrder.filter((k) => columnTypes[k].sort);
    expect(sorting).toEqual([
      'text',
      'status',
      'priority',
      'number',
      'date',
      'timeline',
      'progress',
      'rating',
      'formula',
    ]);
  });
});

describe('text of a value', () => {
  const cases: [string, Record<string, unknown>, CellValue, string][] = [
    ['text', {}, 'hello', 'hello'],
    ['text', {}, null, ''],
    ['status', STATUS, { id: 2, text: 'old name' }, 'Blocked'],
    ['status', STATUS, { id: '2' }, ''],
    ['status', {}, { id: 0 }, '—'],
    ['priority', columnTypes.priority.defaultSettings!, { id: 3 }, 'Critical'],
    ['number', {}, 12.5, '12.5'],
    ['number', {}, null, ''],
    ['date', {}, { date: day(2026, 9, 14) }, '14-09-2026'],
    ['date', {}, null, ''],
    ['timeline', {}, { from: day(2026, 1, 2), to: day(2026, 1, 9) }, '02-01-2026 - 09-01-2026'],
    ['timeline', {}, { to: day(2026, 1, 9) }, ''],
    ['people', {}, { ids: ['p2', 'gone', 'p1'] }, 'Grace Hopper, Ada Lovelace'],
    ['tags', {}, { tags: ['a', 'b'] }, 'a, b'],
    ['dropdown', {}, { selected: 'Option B' }, 'Option B'],
    ['checkbox', {}, { checked: true }, 'Yes'],
    ['checkbox', {}, null, 'No'],
    ['progress', {}, { percent: 40 }, '40%'],
    ['rating', {}, { value: 4 }, '4'],
    ['rating', {}, null, '0'],
    ['formula', {}, 42, '42'],
    ['formula', {}, { error: 'bad' }, '#ERROR'],
    ['link', {}, { url: 'example.com', label: 'Ex' }, 'example.com'],
    ['email', {}, { email: 'a@b.c' }, 'a@b.c'],
    ['phone', {}, { phone: '+44 1' }, '+44 1'],
    ['location', {}, { address: '1 High St', lat: 1, lng: 2 }, '1 High St'],
    [
      'files',
      {},
      { files: [{ name: 'a.pdf', rel: 'x', size: 1, added_at: 0 }, { name: 'b.png' }] },
      'a.pdf, b.png',
    ],
    ['dependency', {}, null, ''],
    ['worldclock', {}, null, ''],
    ['time_tracking', {}, { seconds: 5400, running: false, since: null }, '1.5h'],
    ['time_tracking', {}, { seconds: 100, running: false }, '0.03h'],
  ];
  it.each(cases)('%s %j of %j is %j', (type, settings, value, expected) => {
    expect(columnTypes[type]!.text!(value, col(type, settings), people)).toBe(expected);
  });

  it('uses the chosen date format', () => {
    localStorage.setItem('velora.dateFormat', 'YYYY-MM-DD');
    expect(columnTypes.date.text!({ date: day(2026, 9, 14) }, col('date'), [])).toBe('2026-09-14');
    localStorage.setItem('velora.dateFormat', 'MM/DD');
    expect(columnTypes.date.text!({ date: day(2026, 9, 14) }, col('date'), [])).toBe('14-09-2026');
  });

  it('counts a running timer from its start', () => {
    vi.useFakeTimers();
    vi.setSystemTime(10_000_000);
    const v = { seconds: 3600, running: true, since: 10_000_000 - 1800 * 1000 };
    expect(columnTypes.time_tracking.text!(v, col('time_tracking'), [])).toBe('1.5h');
    vi.useRealTimers();
  });
});

describe('sort order', () => {
  const order = (type: string, values: CellValue[]) =>
    [...values].sort(columnTypes[type]!.sort!).map((v) => JSON.stringify(v));
  it.each([
    ['text', ['b', null, 'a'], ['null', '"a"', '"b"']],
    ['status', [{ id: 2 }, null, { id: 0 }], ['null', '{"id":0}', '{"id":2}']],
    ['priority', [{ id: 0 }, null, { id: 3 }], ['{"id":3}', '{"id":0}', 'null']],
    ['number', [10, '9 hrs', null, -1], ['-1', 'null', '"9 hrs"', '10']],
    ['date', [{ date: 5 }, null, { date: 2 }], ['null', '{"date":2}', '{"date":5}']],
    ['timeline', [{ from: 9 }, { from: 1, to: 99 }], ['{"from":1,"to":99}', '{"from":9}']],
    [
      'progress',
      [{ percent: 50 }, null, { percent: 10 }],
      ['null', '{"percent":10}', '{"percent":50}'],
    ],
    ['rating', [{ value: 3 }, { value: 1 }], ['{"value":1}', '{"value":3}']],
    ['formula', ['12', 3, null], ['null', '3', '"12"']],
  ] as [string, CellValue[], string[]][])('%s', (type, values, expected) => {
    expect(order(type, values)).toEqual(expected);
  });
});

describe('footer totals', () => {
  const cases: [string, Record<string, unknown>, CellValue[], string][] = [
    ['status', STATUS, [{ id: 3 }, { id: 0 }, null], '33% done'],
    ['status', STATUS, [], '—'],
    ['status', { labels: [{ id: 0, text: 'Open' }] }, [{ id: 0 }], '0% done'],
    ['number', { agg: 'avg' }, [4, null, 8], 'AVG 6'],
    ['number', { agg: 'count' }, [4, null, 8], 'COUNT 2'],
    ['number', {}, [1000, 250.5], 'SUM 1,250.5'],
    ['number', { agg: 'max', unit: '£' }, [85, 2], 'MAX £85'],
    ['number', { agg: 'min', unit: 'hrs', decimals: 1 }, [85, 2], 'MIN 2.0 hrs'],
    ['number', { agg: 'none' }, [1], ''],
    ['number', {}, [], '—'],
    [
      'timeline',
      {},
      [
        { from: day(2026, 1, 5), to: day(2026, 2, 1) },
        { from: day(2026, 1, 2), to: null },
      ],
      '02-01-2026 → 01-02-2026',
    ],
    ['timeline', {}, [null], '—'],
    ['people', {}, [{ ids: ['p1', 'p2'] }, { ids: ['p1'] }, null], '2 people'],
    ['checkbox', {}, [{ checked: true }, { checked: false }, null], '1/3'],
    ['progress', {}, [{ percent: 50 }, null, { percent: 25 }], '38% avg'],
    ['progress', {}, [], '—'],
    ['rating', {}, [{ value: 4 }, { value: 0 }, { value: 5 }], '4.5 ★'],
    ['rating', {}, [{ value: 0 }], '—'],
    ['formula', {}, [1000, '250', null, { error: 'x' }], 'SUM 1,250'],
    ['formula', { format: 'currency' }, [1234.5], '£1,234.50'],
    ['formula', { format: 'currency' }, [546, null, { error: 'x' }], '£546.00'],
    ['files', {}, [{ files: [{}, {}] }, null, { files: [{}] }], '3 files'],
    ['time_tracking', {}, [{ seconds: 3600 }, { seconds: 1800 }], '1.5h total'],
  ];
  it.each(cases)('%s %j over %j is %j', (type, settings, values, expected) => {
    expect(columnTypes[type]!.aggregate!(values, col(type, settings))).toBe(expected);
  });

  it('has no footer for the other types', () => {
    const withFooter = columnTypeOrder.filter((k) => columnTypes[k].aggregate);
    expect(withFooter).toEqual([
      'status',
      'number',
      'timeline',
      'people',
      'checkbox',
      'progress',
      'rating',
      'formula',
      'files',
      'time_tracking',
    ]);
  });
});

describe('number format', () => {
  it.each([
    [85, { unit: 'hrs' }, '85 hrs'],
    [85, { unit: '£' }, '£85'],
    [85, { unit: '£', unitPos: 'suffix' }, '85 £'],
    [85, { unit: 'kg', unitPos: 'prefix' }, 'kg85'],
    [85, { decimals: 2 }, '85.00'],
    [1250, { thousands: false }, '1250'],
    [1250.456, {}, '1,250.46'],
    ['1250', {}, '1,250'],
    ['12abc', {}, '—'],
    [null, {}, '—'],
  ])('%j with %j shows %s', (v, s, shown) => {
    expect(formatNumber(v, s)).toBe(shown);
  });

  it('reads numeric keys from leading numbers', () => {
    expect([numKey(3), numKey(' 4.5kg'), numKey('x'), numKey(null), numKey({ a: 1 })]).toEqual([
      3, 4.5, 0, 0, 0,
    ]);
  });
});

describe('labels and colours', () => {
  it('counts labels by exact id', () => {
    const counts = labelCounts([{ id: 1 }, { id: 1 }, { id: '1' }, null], col('status', STATUS));
    expect(counts.map((l) => [l.text, l.count, l.pct])).toEqual([['In progress', 2, 50]]);
    expect(labelCounts([], col('status', STATUS))).toEqual([]);
  });

  it.each([
    ['', '#14202A'],
    [null, '#14202A'],
    ['#FFFFFF', '#14202A'],
    ['#000', '#FFFFFF'],
    ['#2F6FB5', '#FFFFFF'],
    ['#D9A72C', '#14202A'],
    ['#000000ff', '#FFFFFF'],
    ['#12', '#14202A'],
    ['red', 'inherit'],
    ['#7F7F7F', '#000000'],
    ['#00C875', '#14202A'],
  ])('text on %j is %s', (colour, text) => {
    expect(contrastText(colour)).toBe(text);
  });

  it('reaches 4.5:1 on every fill', () => {
    const lum = (hex: string) => {
      const [r, g, b] = [1, 3, 5].map((i) => {
        const c = parseInt(hex.slice(i, i + 2), 16) / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const worst = { ratio: Infinity, fill: '' };
    for (let v = 0; v < 4096; v += 7) {
      const fill =
        '#' +
        [v >> 8, (v >> 4) & 15, v & 15].map((d) => (d * 17).toString(16).padStart(2, '0')).join('');
      const [a, b] = [lum(fill), lum(contrastText(fill))].sort((x, y) => y - x);
      const ratio = (a + 0.05) / (b + 0.05);
      if (ratio < worst.ratio) Object.assign(worst, { ratio, fill });
    }
    expect(worst.ratio, worst.fill).toBeGreaterThanOrEqual(4.5);
  });
});

describe('avatar initials', () => {
  it.each([
    [{ name: 'Ada Lovelace', avatar: '' }, 'AL'],
    [{ name: 'ada king lovelace', avatar: 'https://x/a.png' }, 'AK'],
    [{ name: 'Ada', avatar: 'AB' }, 'AB'],
    [{ name: 'Ada Lovelace', avatar: 'ABCD' }, 'AL'],
    [{ name: 'Ada Lovelace', avatar: '/a.png' }, 'AL'],
    [{ name: '  ', avatar: '' }, '?'],
  ])('%j gives %s', (p, initials) => {
    expect(avatarInitials(p)).toBe(initials);
  });
});

describe('links', () => {
  it.each([
    ['example.com', 'https://example.com', true],
    ['http://example.com/a', 'http://example.com/a', true],
    ['mailto:x', 'https://mailto:x', true],
    ['javascript:alert(1)', 'https://javascript:alert(1)', true],
    ['javascript://%0aalert(1)', 'javascript://%0aalert(1)', false],
    ['file:///etc/passwd', 'file:///etc/passwd', false],
    ['ftp://host/x', 'ftp://host/x', false],
  ])('%s opens as %s (%s)', (url, target, openable) => {
    expect(linkTarget(url)).toBe(target);
    expect(isOpenable(linkTarget(url))).toBe(openable);
  });

  describe('openExternal', () => {
    const g = globalThis as { __VELORA_HOST__?: unknown; open?: unknown };
    afterEach(() => {
      delete g.__VELORA_HOST__;
      delete g.open;
    });

    it('opens allowed schemes through the shell, once within 900 ms', async () => {
      const openUrl = vi.fn().mockResolvedValue(undefined);
      g.__VELORA_HOST__ = { invoke: vi.fn(), opener: { openUrl } };
      expect(await openExternal('https://a.example/1', 1_000)).toBe(true);
      expect(await openExternal('https://a.example/1', 1_500)).toBe(false);
      expect(await openExternal('https://a.example/1', 2_000)).toBe(true);
      expect(await openExternal('tel:+441', 2_100)).toBe(true);
      expect(await openExternal('javascript:alert(1)', 5_000)).toBe(false);
      expect(await openExternal('file:///etc/passwd', 6_000)).toBe(false);
      expect(openUrl.mock.calls.map((c) => c[0])).toEqual([
        'https://a.example/1',
        'https://a.example/1',
        'tel:+441',
      ]);
    });

    it('falls back to a new tab when the shell fails', async () => {
      const open = vi.fn();
      g.open = open;
      g.__VELORA_HOST__ = { invoke: vi.fn(), opener: { openUrl: vi.fn().mockRejectedValue('no') } };
      expect(await openExternal('https://b.example', 10_000)).toBe(true);
      expect(open).toHaveBeenCalledWith('https://b.example', '_blank', 'noopener,noreferrer');
    });
  });
});

describe('board bundles', () => {
  const status = col('status', STATUS, 'c-status');
  const mirror = col('mirror', {}, 'c-mirror');
  const bundle = (): BoardBundle => ({
    board: boardRow('One'),
    groups: [],
    columns: [
      status,
      mirror,
      { ...col('date', {}, 'c-date'), title: 'Due' },
      { ...col('progress', {}, 'c-p'), title: ' Done ' },
    ],
    items: [
      {
        id: 'i1',
        board_id: 'b1',
        group_id: null,
        parent_id: null,
        name: 'First',
        pos: 0,
        created_at: 0,
        updated_at: 0,
        deleted_at: null,
      },
    ],
    cells: [
      { item_id: 'i1', column_id: 'c-status', value: { id: 1 } },
      {
        item_id: 'i1',
        column_id: 'c-mirror',
        value: { boardId: 'b1', itemId: 'i1', colId: 'c-mirror', display: 'loop' },
      },
      { item_id: 'i1', column_id: 'c-date', value: { date: day(2026, 9, 14) } },
      { item_id: 'i1', column_id: 'c-p', value: { percent: 50 } },
    ],
    deps: [],
    people,
    automations: [],
  });

  it('cellText uses the type text, and is empty for a missing column', () => {
    const b = bundle();
    expect(cellText(b, 'i1', 'c-status')).toBe('In progress');
    expect(cellText(b, 'i1', 'nope')).toBe('');
    expect(cellText(b, 'i2', 'c-status')).toBe('');
  });

  it.each([
    ['no source', { display: 'x' }, ''],
    ['another board', { boardId: 'b2', itemId: 'i9', colId: 'c', display: 'There' }, 'There'],
    [
      'a deleted source',
      { boardId: 'b1', itemId: 'gone', colId: 'c-status', display: 'Was' },
      '(source deleted)',
    ],
    [
      'a live source',
      { boardId: 'b1', itemId: 'i1', colId: 'c-status', display: 'Old' },
      'In progress',
    ],
    [
      'a mirror source',
      { boardId: 'b1', itemId: 'i1', colId: 'c-mirror', display: 'Kept' },
      'Kept',
    ],
  ])('a mirror with %s shows %j', (_name, v, shown) => {
    expect(mirrorDisplay(v, bundle())).toBe(shown);
  });

  it('a mirror and a formula follow the bundle when its items change', () => {
    const before = bundle();
    const source = { boardId: 'b1', itemId: 'i1', colId: 'c-status', display: 'Old' };
    expect(mirrorDisplay(source, before)).toBe('In progress');
    const renamed = before.items.map((i) => (i.id === 'i1' ? { ...i, name: 'Renamed' } : i));
    expect(formulaVariables({ ...before, items: renamed }, 'i1', 'c-mirror').name).toBe('Renamed');
    const after = { ...before, items: before.items.filter((i) => i.id !== 'i1') };
    expect(mirrorDisplay(source, after)).toBe('(source deleted)');
  });

  it('cellText of a mirror pointing at itself ends', () => {
    expect(cellText(bundle(), 'i1', 'c-mirror')).toBe('loop');
  });

  it('binds formula variables by lower-cased title, dates as dates', () => {
    const vars = formulaVariables(bundle(), 'i1', 'c-mirror');
    expect(vars.name).toBe('First');
    expect(vars.status).toBe('In progress');
    expect(vars.done).toBe(50);
    expect(vars.due).toEqual(new Date(day(2026, 9, 14)));
    expect(vars.mirror).toBeNull();
  });

  it.each([
    ['text', '42', 42],
    ['text', ' £1,250 ', 1250],
    ['text', '14-09-2026', '14-09-2026'],
    ['text', '12abc', '12abc'],
    ['text', '  ', '  '],
    ['checkbox', { checked: true }, 'Yes'],
    ['rating', { value: 3 }, 3],
    ['tags', { tags: [] }, null],
    ['unknown', { value: 7 }, 7],
    ['unknown', { end: 'e' }, 'e'],
  ] as [string, CellValue, unknown][])('binds a %s cell %j as %j', (type, v, bound) => {
    expect(bindValue(v, col(type), people, null)).toEqual(bound);
  });

  it('loads each board once for the life of the page, and retries a failed load', async () => {
    clearBoardCache();
    const loader = vi.fn().mockRejectedValueOnce('offline').mockResolvedValue(bundle());
    setBoardLoader(loader);
    await expect(loadBoardCached('b1')).rejects.toBe('offline');
    const [a, b] = await Promise.all([loadBoardCached('b1'), loadBoardCached('b1')]);
    expect(a).toBe(b);
    await loadBoardCached('b1');
    expect(loader).toHaveBeenCalledTimes(2);
  });
});
