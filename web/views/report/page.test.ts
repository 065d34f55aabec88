import { describe, expect, it } from 'vitest';
import { DAY_MS } from '../../board/types';
import { DEFAULT_BRANDING, type ReportBranding } from './branding';
import { reportFileName } from './fileName';
import { reportFigures } from './figures';
import type { ReportData } from './gather';
import { DEFAULT_OPTIONS, type ReportOptions } from './options';
import { buildReportPage } from './page';
import { summarySentence } from './sections';
import { column } from '../../board/testing/fakeApi';
import { NOW, day, fixtureBundle, fixtureData, raidEntry } from './testing';
import { paddedWindow, timelineTicks } from './timeline';

const ALL_ON: ReportOptions = {
  ...DEFAULT_OPTIONS,
  updates: true,
  activity: true,
};
const NONE: ReportOptions = {
  ...DEFAULT_OPTIONS,
  cover: false,
  contents: false,
  execSummary: false,
  timeline: false,
  milestones: false,
  groupSummary: false,
  detail: false,
  raid: false,
  variance: false,
  costs: false,
};

const page = (
  data: ReportData,
  opts: Partial<ReportOptions> = {},
  branding: Partial<ReportBranding> = {},
) => buildReportPage(data, { ...ALL_ON, ...opts }, { ...DEFAULT_BRANDING, ...branding }, NOW);

const contents = (html: string) => {
  const m = /<section class="contents">.*?<ol>(.*?)<\/ol>/.exec(html);
  return m ? [...m[1]!.matchAll(/<li>(.*?)<\/li>/g)].map((x) => x[1]) : null;
};

const basic = () =>
  fixtureBundle([
    ['plan-a', 'g1', 1, 3, day(4), day(12)],
    ['plan-b', 'g1', 2, 1, day(14), day(14)],
    ['build-a', 'g2', 1, 0, day(10), day(30)],
  ]);

describe('the report page escapes every text', () => {
  const HOSTILE = '<img src=x onerror=alert(1)>"&\'';
  const bundle = basic();
  bundle.board.name = HOSTILE;
  bundle.board.description = HOSTILE;
  bundle.groups[0]!.title = HOSTILE;
  bundle.items[0]!.name = HOSTILE;
  bundle.columns[1]!.title = HOSTILE;
  bundle.groups[0]!.color = 'red;background:url(http://x)';
  const data = fixtureData(bundle, {
    raid: [
      {
        id: 'r1',
        kind: HOSTILE,
        title: HOSTILE,
        description: '',
        owner: HOSTILE,
        impact: 5,
        likelihood: 4,
        status: 'open',
        mitigation: HOSTILE,
        due: null,
      },
    ],
    variance: {
      baseline_name: HOSTILE,
      created_at: day(1),
      rows: [{ name: HOSTILE, start_drift: 1, end_drift: 2 }],
    },
    cost: {
      currency: HOSTILE,
      budget: 10,
      total_cost: 5,
      total_hours: 1,
      by_person: [{ name: HOSTILE, hours: 1, rate: 5, cost: 5 }],
    },
    updates: [{ item_id: bundle.items[0]!.id, author: HOSTILE, body: HOSTILE, created_at: day(2) }],
    audit: [
      {
        id: 1,
        ts: day(2),
        actor: 'Me',
        entity: HOSTILE,
        entity_id: 'x',
        action: HOSTILE,
        field: null,
        before: JSON.stringify(HOSTILE),
        after: null,
        undone: 0,
      },
    ],
  });
  const html = page(
    data,
    { visibleOnly: false },
    {
      company: HOSTILE,
      client: HOSTILE,
      footer: HOSTILE,
      accent: '#fff}body{display:none',
      logo: 'javascript:alert(1)',
    },
  );

  it('never lets a text become markup', () => {
    expect(html).not.toContain('<img src=x');
    expect(html).not.toContain('onerror=alert(1)>');
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;&quot;&amp;&#39;');
    expect(html).not.toContain('javascript:');
    expect(html).not.toContain('url(http');
    expect(html).not.toContain('display:none');
  });

  it('keeps the hostile texts visible where they belong', () => {
    const count = html.split('&lt;img src=x').length - 1;
    // title, cover, summary, register, RAID (kind, title, owner, mitigation), variance, costs, updates, activity, end note...
    expect(count).toBeGreaterThan(15);
  });
});

describe('sections that appear and the contents page', () => {
  it('lists every section that has something to show', () => {
    const data = fixtureData(basic(), {
      raid: [raidEntry('r')],
      variance: { rows: [{ name: 'plan-a', start_drift: 0, end_drift: 1 }] },
      cost: { budget: 0, total_cost: 0 },
      updates: [{ item_id: 'plan-a', body: 'Hello', created_at: day(1) }],
      audit: [
        {
          id: 1,
          ts: day(1),
          actor: 'Me',
          entity: 'item',
          entity_id: 'plan-a',
          action: 'create',
          field: null,
          before: null,
          after: null,
          undone: 0,
        },
      ],
    });
    expect(contents(page(data))).toEqual([
      'Executive summary',
      'Project timeline',
      'Key milestones',
      'Workstream progress',
      'Detailed task register',
      'Risks, assumptions, issues &amp; dependencies',
      'Baseline variance',
      'Budget &amp; cost',
      'Notes &amp; updates',
      'Activity log',
    ]);
  });

  it('leaves out what has nothing to show', () => {
    const bundle = fixtureBundle(
      [
        ['a', 'g1', 1, 0],
        ['b', 'g1', 2, 1],
      ],
      { timeline: false },
    );
    const closed = raidEntry('r', { impact: 5, likelihood: 5, status: 'closed' });
    const html = page(fixtureData(bundle, { raid: [closed], variance: { rows: [] } }));
    expect(contents(html)).toEqual([
      'Executive summary',
      'Workstream progress',
      'Detailed task register',
    ]);
    expect(html).not.toContain('Plan window');
    expect(html).not.toContain('class="tl"');
  });

  it('has no contents page for two sections', () => {
    const html = page(fixtureData(basic()), {
      ...NONE,
      contents: true,
      execSummary: true,
      detail: true,
    });
    expect(contents(html)).toBeNull();
    expect(html).toContain('<span class="num">2</span>Detailed task register');
  });

  it('puts the paper and orientation in the page size', () => {
    expect(page(fixtureData(basic()))).toContain('@page{size:A4 landscape;margin:13mm 12mm}');
    expect(page(fixtureData(basic()), { paper: 'Letter', landscape: false })).toContain(
      'size:Letter portrait',
    );
  });
});

describe('executive summary', () => {
  it.each([
    [
      'with overdue tasks and open RAID items',
      basic(),
      2,
      'As at 15 Mar 2026, <b>Alpha</b> has 3 tracked tasks across 2 workstreams, with 1 complete (33%), 2 in progress and 0 not yet started. <b class="bad">1 task is past the planned finish date.</b> 2 RAID items are open.',
    ],
    [
      'with one task and nothing late',
      fixtureBundle([['a', 'g1', 1, 1, day(20), day(22)]]),
      1,
      'As at 15 Mar 2026, <b>Alpha</b> has 1 tracked task across 2 workstreams, with 1 complete (100%), 0 in progress and 0 not yet started. No tasks are past their planned finish date. 1 RAID item is open.',
    ],
  ])('%s', (_name, bundle, openRaid, want) => {
    const raid = Array.from({ length: openRaid }, (_, i) => raidEntry(`r${i}`));
    const data = fixtureData(bundle, { raid });
    expect(summarySentence(data, reportFigures(bundle, NOW), NOW)).toBe(want);
  });

  it('shows at most 12 overdue tasks, earliest finish first', () => {
    const rows = Array.from(
      { length: 14 },
      (_, i) => [`t${i}`, 'g1', i, 2, day(1), day(14 - i)] as const,
    );
    const html = page(fixtureData(fixtureBundle(rows.map((r) => [...r]))), {
      ...NONE,
      execSummary: true,
    });
    expect(html).toContain('Showing the 12 most overdue of 14.');
    const order = [...html.matchAll(/<td>(t\d+)<\/td>/g)].map((m) => m[1]);
    expect(order.slice(0, 3)).toEqual(['t13', 't12', 't11']);
    expect(order).toHaveLength(12);
  });
});

describe('timeline', () => {
  it.each([
    [
      'months inside a short window',
      { start: day(1), end: day(1) + 70 * DAY_MS },
      ['Mar 26', 'Apr 26', 'May 26'],
    ],
    [
      'quarters past 26 months',
      { start: Date.UTC(2025, 1, 1), end: Date.UTC(2027, 6, 2) },
      ['Q2 25', 'Q3 25', 'Q4 25', 'Q1 26', 'Q2 26', 'Q3 26', 'Q4 26', 'Q1 27', 'Q2 27', 'Q3 27'],
    ],
  ])('ticks: %s', (_name, w, want) => {
    expect(timelineTicks(w).map((t) => t.label)).toEqual(want);
  });

  it('draws at most 400 ticks', () => {
    expect(timelineTicks({ start: Date.UTC(1000, 0, 1), end: Date.UTC(2900, 0, 1) })).toHaveLength(
      400,
    );
  });

  it('pads the window by 2 days or 3 per cent', () => {
    expect(paddedWindow({ start: day(1), end: day(11) })).toEqual({
      start: day(1) - 2 * DAY_MS,
      end: day(11) + 2 * DAY_MS,
    });
    const long = { start: 0, end: 1000 * DAY_MS };
    expect(paddedWindow(long)).toEqual({ start: -30 * DAY_MS, end: 1030 * DAY_MS });
  });

  it('shows every task when none is on the critical path, else only the critical ones', () => {
    const opts = { ...NONE, timeline: true, timelineCriticalOnly: true };
    const plain = page(fixtureData(basic()), opts);
    expect(plain).not.toContain('critical path only');
    expect(plain.match(/class="tl-row"/g)).toHaveLength(3);

    const b = basic();
    b.cells.find((c) => c.item_id === 'build-a' && c.column_id === 'tl')!.value = {
      from: day(10),
      to: day(30),
      critical: true,
    };
    const critical = page(fixtureData(b), opts);
    expect(critical).toContain('Showing critical path only; 1 task with planned dates');
    expect(critical.match(/class="tl-row"/g)).toHaveLength(1);
    expect(critical).toContain('10/03/2026 – 30/03/2026 · 21d');
  });
});

describe('RAID, variance and costs', () => {
  const entry = (id: string, impact: number, likelihood: number, status = 'open') =>
    raidEntry(id, { kind: 'issue', title: id, impact, likelihood, status });

  it('orders open RAID entries by severity with their bands', () => {
    const html = page(
      fixtureData(basic(), {
        raid: [
          entry('low', 1, 2),
          entry('high', 5, 3),
          entry('shut', 5, 5, 'closed'),
          entry('mid', 2, 4),
        ],
      }),
      { ...NONE, raid: true },
    );
    expect(html).toContain('3 open items, highest severity first.');
    expect(
      [...html.matchAll(/<span class="sev (\w+)">(\d+)/g)].map((m) => `${m[1]}:${m[2]}`),
    ).toEqual(['critical:15', 'medium:8', 'low:2']);
    expect(html).not.toContain('>shut<');
  });

  it('counts variance drift and what changed since the baseline', () => {
    const v = {
      baseline_name: '',
      created_at: day(2),
      rows: [
        { name: 'late', start_drift: 1, end_drift: 3 },
        { name: 'early', start_drift: -2, end_drift: -1 },
        { name: 'same', start_drift: 0, end_drift: 0 },
        { name: 'new', start_drift: null, end_drift: null },
      ],
      summary: { added: 1, removed: 0 },
    };
    const html = page(fixtureData(basic(), { variance: v }), { ...NONE, variance: true });
    expect(html).toContain('Compared against baseline <b>baseline</b> taken <b>02/03/2026</b>.');
    expect(
      [...html.matchAll(/tile-value">(\d+)<\/div><div class="tile-label">(\w+)/g)].map(
        (m) => `${m[2]}=${m[1]}`,
      ),
    ).toEqual(['Slipped=1', 'Ahead=1', 'Tracked=4']);
    expect(html).toContain(
      '<td class="num">+1d</td><td class="num bad">+3d</td><td class="bad">Slipped</td>',
    );
    expect(html).toContain(
      '<td class="num">-2d</td><td class="num">-1d</td><td class="good">Ahead</td>',
    );
    expect(html).toContain('Since baseline: 1 added, 0 removed.');
  });

  // A board whose Budget column holds 18,000 over its live items.
  const withBudgetColumn = () => {
    const b = basic();
    b.columns.push(column('money', 'number', 4, { title: 'Budget' }));
    b.cells.push(
      { item_id: 'plan-a', column_id: 'money', value: 10000 },
      { item_id: 'build-a', column_id: 'money', value: 8000 },
    );
    return b;
  };
  it.each([
    [
      'over budget',
      basic(),
      { currency: '', budget: 1000, total_cost: 1250.5, total_hours: 12.25 },
      ['£1,000.00', '£1,250.50', '-£250.50', '12.3'],
      true,
    ],
    [
      'within budget, a currency code printed as its sign',
      basic(),
      { currency: 'GBP', budget: 20000, total_cost: 5000, total_hours: 0 },
      ['£20,000.00', '£5,000.00', '£15,000.00', '0.0'],
      false,
    ],
    [
      'no project budget: the budget column is the budget',
      withBudgetColumn(),
      { currency: 'USD', budget: 0, total_cost: 3000, total_hours: 2 },
      ['$18,000.00', '$3,000.00', '$15,000.00', '2.0'],
      false,
    ],
    [
      'no budget anywhere: said, and nothing remaining',
      basic(),
      { currency: 'GBP', budget: 0, total_cost: 300, total_hours: 2 },
      ['Not set', '£300.00', '2.0'],
      false,
    ],
  ])('costs %s', (_name, bundle, cost, tiles, over) => {
    const html = page(fixtureData(bundle, { cost }), { ...NONE, costs: true });
    expect([...html.matchAll(/tile-value">([^<]*)</g)].map((m) => m[1])).toEqual(tiles);
    expect(html.includes('<div class="tile bad"><div class="tile-value">')).toBe(over);
    expect(html.includes('class="bar over"')).toBe(over);
    expect(html.includes('Budget used')).toBe(tiles[0] !== 'Not set');
  });
});

describe('cover and branding', () => {
  it('shows the branding, the four cards and the facts', () => {
    const html = page(
      fixtureData(basic()),
      { ...NONE, cover: true },
      {
        company: 'Acme Ltd',
        client: 'Finance',
        logo: 'data:image/png;base64,AAAA',
        accent: '#112233',
      },
    );
    expect(html).toContain(
      '<div class="kicker">Acme Ltd</div><img class="logo" src="data:image/png;base64,AAAA" alt="">',
    );
    expect(html).toContain('Prepared for <b>Finance</b>');
    expect(html).toContain(
      '<tr><th>Plan window</th><td>4 Mar 2026 – 30 Mar 2026</td></tr><tr><th>Prepared by</th><td>Acme Ltd</td></tr>',
    );
    expect(html).toContain(
      '<div class="card warn"><div class="card-label">Status</div><div class="card-value">At risk</div>',
    );
    expect(html).toContain('border-bottom:2px solid #112233');
    expect(html).toContain(
      '<footer class="end">Alpha · 15 Mar 2026 · Commercial in confidence</footer>',
    );
  });

  it('falls back to the plain kicker and default accent', () => {
    const html = page(fixtureData(basic()), { ...NONE, cover: true }, { accent: 'blue' });
    expect(html).toContain('<div class="kicker">Project plan</div><h1>Alpha</h1>');
    expect(html).toContain('#3B6EF3');
    expect(html).not.toContain('Prepared by');
  });
});

describe('task register', () => {
  it('shows labels as chips and leaves hidden columns out unless asked', () => {
    const visible = page(fixtureData(basic()), { ...NONE, detail: true });
    expect(visible).toContain(
      '<span class="chip" style="background:#2F8F4E;color:#000000">Done</span>',
    );
    expect(visible).not.toContain('>Notes</th>');
    expect(visible).toContain('<th style="width:34%">Task</th>');
    expect(visible).toContain('Plan <span class="count">2 tasks</span>');
    expect(page(fixtureData(basic()), { ...NONE, detail: true, visibleOnly: false })).toContain(
      '>Notes</th>',
    );
  });
});

describe('stored file name', () => {
  it.each([
    ['Alpha report', new Date(2026, 2, 15, 14, 30), 'Alpha report 2026-03-15 1430.html'],
    ['a/b:c*?', new Date(2026, 0, 5, 9, 7), 'a b c 2026-01-05 0907.html'],
    ['  ', new Date(2026, 11, 31, 23, 59), 'Report 2026-12-31 2359.html'],
    ['...', new Date(2026, 11, 31, 0, 0), 'Document 2026-12-31 0000.html'],
  ])('%j', (title, at, want) => {
    expect(reportFileName(title, at)).toBe(want);
  });
});
