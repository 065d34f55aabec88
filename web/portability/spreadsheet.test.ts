import { boardRecord, column, emptyBundle, group, item } from '../board/testing/fakeApi';
import type { BoardBundle } from '../board/types';
import {
  buildSheetsFromBoard,
  cellText,
  sheetNames,
  writeSpreadsheetXml,
  type SheetSpec,
} from './spreadsheet';

describe('sheet names', () => {
  it.each([
    [['Plan [v2]: a/b?*\\c'], ['Plan  v2   a b   c']],
    [
      ['Tasks', 'tasks', 'TASKS'],
      ['Tasks', 'tasks (2)', 'TASKS (3)'],
    ],
    [['x'.repeat(40)], ['x'.repeat(31)]],
    [
      ['x'.repeat(40), 'X'.repeat(35)],
      ['x'.repeat(31), 'X'.repeat(27) + ' (2)'],
    ],
    [
      ['', ' / '],
      ['Sheet1', 'Sheet2'],
    ],
    [
      ['Sheet2', ''],
      ['Sheet2', 'Sheet2 (2)'],
    ],
  ])('%j become %j', (wanted, names) => {
    expect(sheetNames(wanted.map((name) => ({ name })))).toEqual(names);
  });

  it('uses a sheet’s own fallback when its name has nothing usable', () => {
    expect(sheetNames([{ name: '[]', fallback: 'Tasks' }])).toEqual(['Tasks']);
  });
});

describe('cell text', () => {
  const day = Date.UTC(2025, 2, 7, 23, 30);
  it.each<[unknown, string]>([
    [null, ''],
    ['plain', 'plain'],
    [4.5, '4.5'],
    [true, 'true'],
    [['a', '', null, 'b'], 'a, b'],
    [{ id: 1, text: 'Done' }, 'Done'],
    [{ name: 'Ann' }, 'Ann'],
    [{ percent: 40 }, '40%'],
    [{ date: day }, '2025-03-07'],
    [{ date: 'nonsense' }, ''],
    [{ from: day, to: Date.UTC(2025, 2, 9) }, '2025-03-07 → 2025-03-09'],
    [{ start: day, end: null }, '2025-03-07'],
    [{ value: 3 }, '3'],
    [{ checked: true }, 'true'],
    [{ tags: ['a', 'b'] }, 'a, b'],
    [{ selected: 'Option A' }, 'Option A'],
    [{ url: 'https://example.org', label: '' }, 'https://example.org'],
    [{ files: [{ name: 'a.pdf', rel: 'b/a.pdf' }] }, 'a.pdf'],
    [{ ids: [] }, '{"ids":[]}'],
  ])('%j is %j', (value, text) => {
    expect(cellText(value)).toBe(text);
  });
});

// East and west of UTC: each date is written as the day the board shows there.
describe.each(['Europe/Berlin', 'America/New_York'])('dates in %s', (zone) => {
  const saved = process.env.TZ;
  beforeEach(() => {
    process.env.TZ = zone;
  });
  afterEach(() => {
    process.env.TZ = saved;
  });
  const local = (y: number, m: number, d: number, h = 0, min = 0) =>
    new Date(y, m - 1, d, h, min).getTime();

  it.each<[string, () => unknown, string]>([
    [
      'a timeline of local days',
      () => ({ from: local(2025, 4, 6), to: local(2025, 4, 10) }),
      '2025-04-06 → 2025-04-10',
    ],
    ['a date late in the local day', () => ({ date: local(2025, 3, 7, 23, 30) }), '2025-03-07'],
    ['a date early in the local day', () => ({ date: local(2025, 3, 7, 0, 30) }), '2025-03-07'],
    [
      'days written as text',
      () => ({ start: '2025-04-06', end: '2025-04-10' }),
      '2025-04-06 → 2025-04-10',
    ],
    ['a day across the clock change', () => ({ date: local(2025, 3, 30) }), '2025-03-30'],
  ])('%s', (_, value, text) => {
    expect(cellText(value())).toBe(text);
  });

  it('writes the board sheet with the days the board shows', () => {
    const sheets = buildSheetsFromBoard({
      ...emptyBundle(boardRecord('b1', 'Plan')),
      columns: [column('t', 'timeline', 0, { title: 'When' })],
      items: [item('i1', 'g', 0, { name: 'Task' })],
      cells: [
        {
          item_id: 'i1',
          column_id: 't',
          value: { from: local(2025, 4, 6), to: local(2025, 4, 10) },
        },
      ],
    });
    expect(sheets[0].rows[1]).toEqual(['', 'Task', '2025-04-06 → 2025-04-10']);
  });
});

describe('a board as sheets', () => {
  function board(extra: Partial<BoardBundle>): BoardBundle {
    return { ...emptyBundle(boardRecord('b1', 'Fit-out')), ...extra };
  }

  it('writes every live item with every visible column', () => {
    const sheets = buildSheetsFromBoard(
      board({
        groups: [group('g1', 0, { title: 'Phase 1' })],
        columns: [
          column('st', 'status', 0, { title: 'Status' }),
          column('n', 'number', 1, { title: 'Budget' }),
          column('h', 'text', 2, { title: 'Secret', hidden: 1 }),
          column('p', 'progress', 3, { title: 'Progress' }),
          column('t', 'timeline', 4, { title: 'When' }),
          column('pp', 'people', 5, { title: 'Owner' }),
        ],
        items: [
          item('i1', 'g1', 0, { name: 'Strip out' }),
          item('i2', 'gone', 1, { name: 'Paint' }),
          item('i3', 'g1', 2, { deleted_at: 1 }),
        ],
        cells: [
          { item_id: 'i1', column_id: 'st', value: { id: 2, text: 'Working on it' } },
          { item_id: 'i1', column_id: 'n', value: 1200 },
          { item_id: 'i2', column_id: 'n', value: 'lots' },
          { item_id: 'i1', column_id: 'p', value: { percent: 60 } },
          {
            item_id: 'i1',
            column_id: 't',
            value: { from: Date.UTC(2025, 0, 6), to: Date.UTC(2025, 0, 10) },
          },
          { item_id: 'i1', column_id: 'pp', value: { ids: ['p1', 'p-gone'] } },
        ],
        people: [
          { id: 'p1', name: 'Ann', email: '', avatar: '', color: '', tz: '', capacity_hours: 0 },
        ],
      }),
    );
    expect(sheets.slice(0, 1)).toEqual([
      {
        name: 'Fit-out',
        fallback: 'Tasks',
        header: true,
        rows: [
          ['Group', 'Item', 'Status', 'Budget', 'Progress', 'When', 'Owner'],
          [
            'Phase 1',
            'Strip out',
            'Working on it',
            1200,
            '60%',
            '2025-01-06 → 2025-01-10',
            'Ann, p-gone',
          ],
          ['', 'Paint', '', '', '', '', ''],
        ],
        widths: [110, 240, 110, 110, 110, 110, 110],
      },
    ]);
  });

  it('adds sheets for links (all of them) and people when there are any', () => {
    const sheets = buildSheetsFromBoard(
      board({
        items: [item('a', 'g', 0, { name: 'A' }), item('b', 'g', 1, { deleted_at: 1 })],
        deps: [{ id: 'd', pred_id: 'a', succ_id: 'b', type: '' as never, lag: 2 }],
        people: [
          {
            id: 'p',
            name: 'Ann',
            email: 'ann@example.org',
            avatar: '',
            color: '',
            tz: '',
            capacity_hours: 37.5,
          },
        ],
      }),
    );
    expect(sheets.slice(1)).toEqual([
      {
        name: 'Links',
        header: true,
        rows: [
          ['Predecessor', 'Successor', 'Type', 'Lag (days)'],
          ['A', 'b', 'FS', 2],
        ],
        widths: [220, 220, 70, 90],
      },
      {
        name: 'People',
        header: true,
        rows: [
          ['Name', 'Email', 'Capacity (h/week)'],
          ['Ann', 'ann@example.org', 37.5],
        ],
        widths: [180, 220, 120],
      },
    ]);
  });
});

describe('the workbook writer', () => {
  const sheet = (extra: Partial<SheetSpec>): SheetSpec => ({
    name: 'S',
    header: false,
    rows: [],
    widths: [],
    ...extra,
  });

  it('writes the declaration, namespaces, styles and a frozen header row', () => {
    const xml = writeSpreadsheetXml(
      [
        sheet({
          name: 'Plan',
          header: true,
          rows: [
            ['Item', 'Cost'],
            ['Survey', 12.5],
          ],
          widths: [240, 'x' as never, 5],
        }),
      ],
      'R&D',
    );
    const lines = xml.split('\n');
    expect(lines.slice(0, 10)).toEqual([
      '<?xml version="1.0"?>',
      '<?mso-application progid="Excel.Sheet"?>',
      '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"',
      ' xmlns:o="urn:schemas-microsoft-com:office:office"',
      ' xmlns:x="urn:schemas-microsoft-com:office:excel"',
      ' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"',
      ' xmlns:html="http://www.w3.org/TR/REC-html40">',
      ' <DocumentProperties xmlns="urn:schemas-microsoft-com:office:office">',
      '  <Title>R&amp;D</Title>',
      '  <Author>Velora</Author>',
    ]);
    const sheetPart = xml.slice(xml.indexOf(' <Worksheet'));
    expect(sheetPart).toBe(
      [
        ' <Worksheet ss:Name="Plan">',
        '  <Table ss:ExpandedColumnCount="2" ss:ExpandedRowCount="2" x:FullColumns="1" x:FullRows="1">',
        '  <Column ss:Index="1" ss:AutoFitWidth="0" ss:Width="240"/>',
        '  <Column ss:Index="2" ss:AutoFitWidth="0" ss:Width="90"/>',
        '  <Column ss:Index="3" ss:AutoFitWidth="0" ss:Width="20"/>',
        '  <Row ss:StyleID="sHead">',
        '   <Cell ss:StyleID="sHead"><Data ss:Type="String">Item</Data></Cell>',
        '   <Cell ss:StyleID="sHead"><Data ss:Type="String">Cost</Data></Cell>',
        '  </Row>',
        '  <Row>',
        '   <Cell><Data ss:Type="String">Survey</Data></Cell>',
        '   <Cell><Data ss:Type="Number">12.5</Data></Cell>',
        '  </Row>',
        '  </Table>',
        '  <WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel">',
        '   <FreezePanes/>',
        '   <FrozenNoSplit/>',
        '   <SplitHorizontal>1</SplitHorizontal>',
        '   <TopRowBottomPane>1</TopRowBottomPane>',
        '   <ActivePane>2</ActivePane>',
        '  </WorksheetOptions>',
        ' </Worksheet>',
        '</Workbook>',
        '',
      ].join('\n'),
    );
  });

  it.each<[SheetSpec['rows'][number][number], string]>([
    ['', '<Cell><Data ss:Type="String"></Data></Cell>'],
    [null, '<Cell><Data ss:Type="String"></Data></Cell>'],
    [Number.NaN, '<Cell><Data ss:Type="String">NaN</Data></Cell>'],
    [0.1 + 0.2, '<Cell><Data ss:Type="Number">0.30000000000000004</Data></Cell>'],
    [
      new Date(2025, 2, 7, 9, 30),
      '<Cell ss:StyleID="sDate"><Data ss:Type="DateTime">2025-03-07T09:30:00.000</Data></Cell>',
    ],
    ['a<b & "c"\u0007', '<Cell><Data ss:Type="String">a&lt;b &amp; &quot;c&quot;</Data></Cell>'],
  ])('writes %j as %s', (value, cell) => {
    expect(writeSpreadsheetXml([sheet({ rows: [[value]] })], 'T')).toContain(`   ${cell}\n`);
  });

  it('keeps counts at one for an empty sheet and escapes sheet names', () => {
    const xml = writeSpreadsheetXml([sheet({ name: 'R&D "one"' })], '');
    expect(xml).toContain(' <Worksheet ss:Name="R&amp;D &quot;one&quot;">');
    expect(xml).toContain('ss:ExpandedColumnCount="1" ss:ExpandedRowCount="1"');
    expect(xml).toContain('<Title>Project</Title>');
    expect(xml).toContain(
      '  <WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel">\n  </WorksheetOptions>',
    );
  });
});
