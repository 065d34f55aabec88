// The report's content sections. Each answers its HTML, or '' when it has nothing to show, so
// that the contents page lists only what appears.
import { displayValue } from '../../board/cells';
import { richTextToPlain } from '../../board/richText';
import type { Column } from '../../board/types';
import { valueText } from '../audit/logic';
import { band, isClosed, kindOf, severity, type RaidEntry } from '../raid/logic';
import {
  currencySign,
  daysLate,
  plural,
  reportBudget,
  shortDate,
  tableDate,
  type Figures,
  type Task,
} from './figures';
import type { ReportData } from './gather';
import type { ReportOptions } from './options';
import { bar, chip, colourOf, esc, money, number, oneDecimal, pct, table, tile } from './parts';
import { timelineSection } from './timeline';

export interface SectionInput {
  data: ReportData;
  fig: Figures;
  opts: ReportOptions;
  now: number;
  accent: string;
}

export const ATTENTION_LIMIT = 12;
export const VARIANCE_LIMIT = 300;
export const ACTIVITY_LIMIT = 400;

export function openRaid(raid: readonly RaidEntry[]): RaidEntry[] {
  return raid.filter((e) => !isClosed(e));
}

// ---- executive summary

export function summarySentence(data: ReportData, fig: Figures, now: number): string {
  const n = fig.tasks.length;
  const g = fig.groups.length;
  const open = openRaid(data.raid).length;
  let html =
    `As at ${esc(shortDate(now))}, <b>${esc(data.bundle.board.name)}</b> has ${n} tracked task${n === 1 ? '' : 's'}` +
    ` across ${g} workstream${g === 1 ? '' : 's'}, with ${fig.complete} complete (${fig.completePct}%),` +
    ` ${fig.inProgress} in progress and ${fig.notStarted} not yet started.`;
  const late = fig.overdue.length;
  html +=
    late > 0
      ? ` <b class="bad">${late}${late === 1 ? ' task is' : ' tasks are'} past the planned finish date.</b>`
      : ' No tasks are past their planned finish date.';
  if (open > 0) html += ` ${open} RAID item${open === 1 ? ' is' : 's are'} open.`;
  return html;
}

function execSummary({ data, fig, now }: SectionInput): string {
  const open = openRaid(data.raid).length;
  const tiles =
    tile('Total tasks', String(fig.tasks.length)) +
    tile('Complete', String(fig.complete), 'good') +
    tile('In progress', String(fig.inProgress)) +
    tile('Not started', String(fig.notStarted)) +
    tile('Overdue', String(fig.overdue.length), fig.overdue.length > 0 ? 'bad' : '') +
    tile('Open RAID', String(open));
  let html =
    `<p class="lede">${summarySentence(data, fig, now)}</p><div class="tiles six">${tiles}</div>` +
    `<div class="overall"><span>Overall completion</span>${bar(fig.completePct)}<b>${fig.completePct}%</b></div>`;
  if (fig.overdue.length > 0) {
    const worst = fig.overdue
      .slice()
      .sort((a, b) => (a.span?.end ?? 0) - (b.span?.end ?? 0))
      .slice(0, ATTENTION_LIMIT);
    html += '<h3>Attention required</h3>';
    html += table(
      ['Task', 'Workstream', 'Planned finish', 'Days late', 'Status'],
      worst.map((t) => {
        const end = t.span?.end ?? now;
        return [
          t.item.name,
          t.group.title,
          tableDate(end),
          { html: String(daysLate(end, now)), cls: 'num bad' },
          t.status || '—',
        ];
      }),
    );
    if (fig.overdue.length > ATTENTION_LIMIT) {
      html += `<p class="note">Showing the ${ATTENTION_LIMIT} most overdue of ${fig.overdue.length}.</p>`;
    }
  }
  return html;
}

// ---- milestones and workstreams

function milestones({ fig, now }: SectionInput): string {
  if (fig.milestones.length === 0) return '';
  const when = (t: Task) => t.span?.end ?? Number.POSITIVE_INFINITY;
  const rows = fig.milestones
    .slice()
    .sort((a, b) => when(a) - when(b))
    .map((t) => {
      const end = t.span?.end;
      const missed = end !== undefined && end < now && t.progress < 100;
      return [
        t.item.name,
        t.group.title,
        { html: end === undefined ? '—' : esc(tableDate(end)), cls: missed ? 'bad' : '' },
        t.status || '—',
      ];
    });
  return table(['Milestone', 'Workstream', 'Date', 'Status'], rows);
}

function groupSummary({ fig, now }: SectionInput): string {
  const rows = fig.groups.map((g) => {
    const mine = fig.tasks.filter((t) => t.group.id === g.id);
    const done = mine.filter((t) => t.progress === 100).length;
    const late = mine.filter((t) => t.progress < 100 && t.span && t.span.end < now).length;
    const p = mine.length ? (done / mine.length) * 100 : 0;
    return [
      g.title,
      { html: String(mine.length), cls: 'num' },
      { html: String(done), cls: 'num' },
      { html: String(late), cls: late > 0 ? 'num bad' : 'num' },
      { html: `<div class="overall small">${bar(p)}<b>${pct(p)}%</b></div>` },
    ];
  });
  return table(['Workstream', 'Tasks', 'Done', 'Late', 'Progress'], rows, '', [
    '34%',
    '10%',
    '10%',
    '10%',
    '36%',
  ]);
}

// ---- task register

const CHIP_TYPES = new Set(['status', 'priority', 'dropdown']);

function labelColour(col: Column, value: unknown, text: string): string {
  const labels = col.settings?.['labels'];
  if (!Array.isArray(labels)) return '';
  const v = value as Record<string, unknown> | null;
  const id = v && typeof v === 'object' ? (v['id'] ?? v['selected']) : undefined;
  const found = (labels as { id?: unknown; text?: unknown; color?: unknown }[]).find(
    (l) => (id !== undefined && JSON.stringify(l.id) === JSON.stringify(id)) || l.text === text,
  );
  return found ? colourOf(found.color) : '';
}

/** A register head at least as wide as its longest word, so narrow paper wraps a title between
 *  its words, not inside one (11 px semibold runs up to about 0.7 em a character). */
export function headWidth(title: string): string {
  const longest = Math.max(1, ...title.split(/\s+/).map((w) => [...w].length));
  return `${Math.round(longest * 0.7 * 10) / 10}em`;
}

export function nameWidth(columns: number): string {
  if (columns >= 8) return '20%';
  if (columns >= 5) return '26%';
  return '34%';
}

function detail({ data, fig, opts }: SectionInput): string {
  const b = data.bundle;
  const columns = b.columns
    .slice()
    .sort((x, y) => x.pos - y.pos)
    .filter((c) => !opts.visibleOnly || !c.hidden);
  const cells = new Map<string, unknown>();
  for (const c of b.cells) cells.set(`${c.item_id}\u0000${c.column_id}`, c.value);
  const text = (t: Task, col: Column): { html: string } => {
    const value = cells.get(`${t.item.id}\u0000${col.id}`);
    let shown: string;
    try {
      shown = displayValue(value, col, b.people);
    } catch {
      shown = '';
    }
    if (shown && CHIP_TYPES.has(col.type)) {
      return { html: chip(shown, labelColour(col, value, shown) || '#8A94A6') };
    }
    return { html: esc(shown) };
  };
  const head = ['Task', ...columns.map((c) => c.title)];
  const widths = [nameWidth(columns.length), ...columns.map((c) => headWidth(c.title))];
  let html = '';
  for (const g of fig.groups) {
    const mine = fig.tasks.filter((t) => t.group.id === g.id);
    if (mine.length === 0) continue;
    html += `<h3><span class="tl-dot" style="background:${colourOf(g.color)}"></span>${esc(g.title)} <span class="count">${esc(plural(mine.length, 'task'))}</span></h3>`;
    html += table(
      head,
      mine.map((t) => [{ html: `<b>${esc(t.item.name)}</b>` }, ...columns.map((c) => text(t, c))]),
      'register',
      widths,
    );
  }
  return html || '<p class="note">No tasks yet.</p>';
}

// ---- RAID, variance, costs

function raid({ data }: SectionInput): string {
  const open = openRaid(data.raid)
    .map((e, i) => ({ e, i, s: severity(e) }))
    .sort((a, b) => b.s - a.s || a.i - b.i);
  if (open.length === 0) return '';
  const lede = `${plural(open.length, 'open item')}, highest severity first.`;
  const rows = open.map(({ e, s }) => {
    const b = band(s);
    return [
      kindOf(e.kind)?.singular ?? e.kind,
      e.title,
      e.owner?.trim() || '—',
      { html: `<span class="sev ${b.cls}">${s} · ${b.label}</span>` },
      e.status,
      e.mitigation?.trim() || '—',
    ];
  });
  return (
    `<p class="lede">${esc(lede)}</p>` +
    table(['Kind', 'Title', 'Owner', 'Severity', 'Status', 'Mitigation'], rows)
  );
}

export function driftText(d: number | null | undefined): string {
  if (typeof d !== 'number' || !Number.isFinite(d)) return '—';
  return `${d > 0 ? '+' : ''}${d}d`;
}

function variance({ data }: SectionInput): string {
  const v = data.variance;
  if (!v || v.rows.length === 0) return '';
  const drift = (r: { end_drift: number | null }) =>
    typeof r.end_drift === 'number' ? r.end_drift : 0;
  const slipped = v.rows.filter((r) => drift(r) > 0).length;
  const ahead = v.rows.filter((r) => drift(r) < 0).length;
  const taken =
    typeof v.created_at === 'number' ? ` taken <b>${esc(tableDate(v.created_at))}</b>` : '';
  let html =
    `<p class="lede">Compared against baseline <b>${esc(v.baseline_name || 'baseline')}</b>${taken}.</p>` +
    `<div class="tiles">${tile('Slipped', String(slipped), slipped ? 'bad' : '')}${tile('Ahead', String(ahead), 'good')}${tile('Tracked', String(v.rows.length))}</div>`;
  html += table(
    ['Task', 'Start drift', 'Finish drift', 'State'],
    v.rows.slice(0, VARIANCE_LIMIT).map((r) => {
      const d = drift(r);
      const state = d > 0 ? 'Slipped' : d < 0 ? 'Ahead' : 'On plan';
      return [
        r.name,
        { html: esc(driftText(r.start_drift)), cls: 'num' },
        { html: esc(driftText(r.end_drift)), cls: d > 0 ? 'num bad' : 'num' },
        { html: esc(state), cls: d > 0 ? 'bad' : d < 0 ? 'good' : '' },
      ];
    }),
  );
  const added = Number(v.summary?.added ?? 0) || 0;
  const removed = Number(v.summary?.removed ?? 0) || 0;
  if (added !== 0 || removed !== 0) {
    html += `<p class="note">Since baseline: ${added} added, ${removed} removed.</p>`;
  }
  return html;
}

function costs({ data }: SectionInput): string {
  const c = data.cost;
  if (!c) return '';
  const cur = currencySign(c.currency);
  const budget = reportBudget(c.budget, data.bundle);
  const cost = typeof c.total_cost === 'number' && Number.isFinite(c.total_cost) ? c.total_cost : 0;
  const over = budget !== null && cost > budget;
  let html =
    '<div class="tiles">' +
    tile('Budget', budget === null ? 'Not set' : money(cur, budget)) +
    tile('Logged cost', money(cur, cost)) +
    (budget === null ? '' : tile('Remaining', money(cur, budget - cost), over ? 'bad' : '')) +
    tile('Hours logged', oneDecimal(c.total_hours)) +
    '</div>';
  if (budget !== null && budget > 0) {
    const used = (cost / budget) * 100;
    html += `<div class="overall"><span>Budget used</span>${bar(used, used > 100 ? 'over' : '')}<b>${number(Math.round(used))}%</b></div>`;
  }
  const people = Array.isArray(c.by_person) ? c.by_person : [];
  if (people.length > 0) {
    html += table(
      ['Person', 'Hours', 'Rate', 'Cost'],
      people.map((p) => [
        String(p.name ?? ''),
        { html: esc(oneDecimal(p.hours)), cls: 'num' },
        { html: esc(money(cur, p.rate)), cls: 'num' },
        { html: esc(money(cur, p.cost)), cls: 'num' },
      ]),
    );
  }
  return html;
}

// ---- conversations and activity

function updates({ data, fig }: SectionInput): string {
  let html = '';
  for (const t of fig.tasks) {
    const mine = data.updates
      .filter((u) => u.item_id === t.item.id)
      .sort((a, b) => (a.created_at ?? 0) - (b.created_at ?? 0));
    if (mine.length === 0) continue;
    html += `<h3>${esc(t.item.name)}</h3><ul class="updates">`;
    for (const u of mine) {
      const body = esc(richTextToPlain(String(u.body ?? '')).trim()).replace(/\n/g, '<br>');
      const who = String(u.author ?? '').trim() || 'You';
      const when = typeof u.created_at === 'number' ? tableDate(u.created_at) : '';
      html += `<li><div class="who">${esc(who)} · ${esc(when)}</div><div>${body}</div></li>`;
    }
    html += '</ul>';
  }
  return html;
}

function activity({ data }: SectionInput): string {
  if (data.audit.length === 0) return '';
  const rows = data.audit
    .slice(0, ACTIVITY_LIMIT)
    .map((e) => [
      typeof e.ts === 'number' ? tableDate(e.ts) : '',
      String(e.entity ?? ''),
      String(e.action ?? ''),
      e.before === null && e.after === null
        ? '—'
        : `${valueText(e.before, e.field, data.bundle)} → ${valueText(e.after, e.field, data.bundle)}`,
    ]);
  return table(['Date', 'Entity', 'Action', 'Change'], rows, '', ['14%', '14%', '14%', '58%']);
}

// ---- the list, in page order

export type SectionKey =
  | 'execSummary'
  | 'timeline'
  | 'milestones'
  | 'groupSummary'
  | 'detail'
  | 'raid'
  | 'variance'
  | 'costs'
  | 'updates'
  | 'activity';

export const SECTIONS: readonly {
  key: SectionKey;
  title: string;
  build: (s: SectionInput) => string;
}[] = [
  { key: 'execSummary', title: 'Executive summary', build: execSummary },
  {
    key: 'timeline',
    title: 'Project timeline',
    build: (s) =>
      s.fig.timelineColumn
        ? timelineSection(s.fig, s.opts.timelineCriticalOnly, s.now, s.accent)
        : '',
  },
  { key: 'milestones', title: 'Key milestones', build: milestones },
  { key: 'groupSummary', title: 'Workstream progress', build: groupSummary },
  { key: 'detail', title: 'Detailed task register', build: detail },
  { key: 'raid', title: 'Risks, assumptions, issues & dependencies', build: raid },
  { key: 'variance', title: 'Baseline variance', build: variance },
  { key: 'costs', title: 'Budget & cost', build: costs },
  { key: 'updates', title: 'Notes & updates', build: updates },
  { key: 'activity', title: 'Activity log', build: activity },
];

/** The chosen sections that have something to show, in page order. */
export function contentSections(
  s: SectionInput,
): { key: SectionKey; title: string; html: string }[] {
  return SECTIONS.filter((d) => s.opts[d.key]).flatMap((d) => {
    const html = d.build(s);
    return html ? [{ key: d.key, title: d.title, html }] : [];
  });
}
