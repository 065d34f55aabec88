// The report's Gantt chart: the padded window, month or quarter ticks, bars and diamonds, drawn
// with positioned boxes so that it prints the same as it previews.
import { DAY_MS } from '../../board/types';
import { SHORT_MONTH_NAMES } from '../../board/months';
import { plural, shortDate, tableDate, type Figures, type Span, type Task } from './figures';
import { bar, colourOf, esc } from './parts';

export interface Tick {
  t: number;
  label: string;
}

const MAX_TICKS = 400;
const QUARTER_SPAN = 26 * 30.4 * DAY_MS;

/** The plan window with room on both sides: the larger of 2 days and 3 % of its length. */
export function paddedWindow(w: Span): Span {
  const pad = Math.max(2 * DAY_MS, (w.end - w.start) * 0.03);
  return { start: w.start - pad, end: w.end + pad };
}

/** Month starts inside the window, or quarter starts when it is longer than 26 months. */
export function timelineTicks(w: Span): Tick[] {
  const quarters = w.end - w.start > QUARTER_SPAN;
  const step = quarters ? 3 : 1;
  const first = new Date(w.start);
  let y = first.getFullYear();
  let m = quarters ? first.getMonth() - (first.getMonth() % 3) : first.getMonth();
  const ticks: Tick[] = [];
  for (;;) {
    const t = new Date(y, m, 1).getTime();
    if (t > w.end || ticks.length >= MAX_TICKS) break;
    if (t >= w.start) {
      const yy = String(y % 100).padStart(2, '0');
      const name = quarters ? `Q${Math.floor(m / 3) + 1}` : SHORT_MONTH_NAMES[m];
      ticks.push({ t, label: `${name} ${yy}` });
    }
    m += step;
    if (m > 11) {
      y += 1;
      m -= 12;
    }
  }
  return ticks;
}

/** The tasks the chart shows: those with a span, only the critical ones when asked and any exist. */
export function chartTasks(
  fig: Figures,
  criticalOnly: boolean,
): { tasks: Task[]; critical: boolean } {
  const dated = fig.tasks.filter((t) => t.span !== null);
  const critical = criticalOnly && dated.some((t) => t.critical);
  return { tasks: critical ? dated.filter((t) => t.critical) : dated, critical };
}

// Both the first and the last day count: a task from the 1st to the 3rd takes 3 days.
const lengthDays = (s: Span) => Math.max(1, Math.round((s.end - s.start) / DAY_MS) + 1);

export function timelineSection(
  fig: Figures,
  criticalOnly: boolean,
  now: number,
  accent: string,
): string {
  const window = fig.window;
  if (!window) return '';
  const w = paddedWindow(window);
  const x = (t: number) => ((t - w.start) / (w.end - w.start)) * 100;
  const { tasks, critical } = chartTasks(fig, criticalOnly);
  const marks = timelineTicks(w);
  const at = (t: number) => `left:${x(t).toFixed(3)}%`;
  const ticks = marks
    .map((k) => `<div class="tl-tick" style="${at(k.t)}"><span>${esc(k.label)}</span></div>`)
    .join('');
  const lines = marks.map((k) => `<div class="tl-tick" style="${at(k.t)}"></div>`).join('');
  const today =
    now >= w.start && now <= w.end
      ? `<div class="tl-today" style="left:${x(now).toFixed(3)}%" title="Today"></div>`
      : '';
  const rows: string[] = [];
  for (const g of fig.groups) {
    const mine = tasks.filter((t) => t.group.id === g.id);
    if (mine.length === 0) continue;
    rows.push(
      `<div class="tl-group"><span class="tl-dot" style="background:${colourOf(g.color, accent)}"></span>${esc(g.title)}</div>`,
    );
    for (const t of mine) rows.push(taskRow(t, x, now));
  }
  const lede =
    'Showing ' +
    (critical ? 'critical path only; ' : '') +
    `${plural(tasks.length, 'task')} with planned dates, ${shortDate(window.start)} to ${shortDate(window.end)}.`;
  return (
    `<p class="lede">${esc(lede)}</p>` +
    `<div class="tl"><div class="tl-head"><div class="tl-name"></div><div class="tl-track">${ticks}</div></div>` +
    `<div class="tl-body"><div class="tl-grid"><div class="tl-name"></div><div class="tl-track">${lines}${today}</div></div>` +
    rows.join('') +
    '</div></div>'
  );
}

function taskRow(t: Task, x: (t: number) => number, now: number): string {
  const s = t.span as Span;
  const name = `<div class="tl-name" title="${esc(t.item.name)}">${esc(t.item.name)}</div>`;
  const late = t.progress < 100 && s.end < now;
  // Near the right edge the label goes before the mark instead of after it.
  const label = (text: string, from: number, to: number) =>
    to > 62
      ? `<span class="tl-label before" style="right:${(100 - from).toFixed(3)}%">${esc(text)}</span>`
      : `<span class="tl-label" style="left:${to.toFixed(3)}%">${esc(text)}</span>`;
  let mark: string;
  if (t.milestone || s.end - s.start <= DAY_MS) {
    const at = x(s.end);
    mark =
      `<span class="tl-diamond${late ? ' late' : ''}" style="left:${at.toFixed(3)}%"></span>` +
      label(tableDate(s.end), at - 0.8, at + 0.8);
  } else {
    const left = x(s.start);
    const width = Math.max(0.4, x(s.end) - left);
    const text = `${tableDate(s.start)} – ${tableDate(s.end)} · ${lengthDays(s)}d`;
    mark =
      `<div class="tl-bar${t.critical ? ' critical' : ''}${late ? ' late' : ''}" style="left:${left.toFixed(3)}%;width:${width.toFixed(3)}%">` +
      bar(t.progress, 'tl-fill') +
      '</div>' +
      label(text, left, left + width);
  }
  return `<div class="tl-row">${name}<div class="tl-track">${mark}</div></div>`;
}
