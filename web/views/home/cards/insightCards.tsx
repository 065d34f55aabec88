// The cards that judge the projects: health, earned value, windows, risks, baseline drift and
// milestones.
import { formatDate } from '../../../board/cells';
import { ALL_SCOPE } from '../grid/layout';
import {
  kindMark,
  overspending,
  startOfToday,
  TONE_LABEL,
  type EvmColumns,
  type ItemRef,
  type Verdict,
} from '../stats';
import type { CardContext } from './extra';
import { dateOf, Empty, ItemList, openProject, plural } from './parts';

export function HealthCard({ ctx }: { ctx: CardContext }) {
  return (
    <div className="hc-health">
      {ctx.summary.health.map((h) => (
        <button
          key={h.board.id}
          type="button"
          className={`hc-health-card tone-${h.tone}`}
          onClick={() => openProject(h.board.id)}
        >
          <span className="hc-health-name">{h.board.name}</span>
          <span className="hc-chip">{TONE_LABEL[h.tone]}</span>
          {h.tracked ? (
            <span className="hc-bar">
              <span className="hc-bar-fill" style={{ width: `${Math.min(100, h.pct)}%` }} />
            </span>
          ) : null}
          <span className="hc-dim">
            {h.tracked ? `${h.pct}% · ${plural(h.total, 'item')}` : 'tracking not set up'}
          </span>
          <span className={h.overdue > 0 ? 'hc-bad' : 'hc-dim'}>{h.overdue} overdue</span>
        </button>
      ))}
    </div>
  );
}

// ---- earned value

export const money = (v: number | null) =>
  v === null ? '—' : `${v < 0 ? '−' : ''}${Math.round(Math.abs(v)).toLocaleString('en-GB')}`;
export const index = (v: number | null) => (v === null ? '—' : v.toFixed(2));

type ToneName = '' | ' bad' | ' good';
const below = (v: number | null, limit: number): ToneName =>
  v !== null && v < limit ? ' bad' : '';
const ratioTone = (v: number | null): ToneName =>
  v === null ? '' : v < 0.95 ? ' bad' : v >= 1 ? ' good' : '';

const VERDICT_TEXT: Record<Exclude<Verdict, 'unknown'>, string> = {
  ahead: 'ahead',
  behind: 'behind',
  'on-track': 'on track',
};

export function EvmCard({ ctx }: { ctx: CardContext }) {
  const projects = ctx.summary.projects;
  if (!projects.some((p) => p.evmTasks.length > 0)) {
    return (
      <Empty text="No cost data yet. Add a number column called Budget (and optionally Actual cost and Progress) and this fills in automatically." />
    );
  }
  const { totals: t, rows, schedule, cost } = ctx.summary.evm;
  const cols: EvmColumns = {};
  for (const p of projects)
    for (const k of ['budget', 'actual', 'progress', 'window'] as const)
      if (!cols[k] && p.evmCols[k]) cols[k] = p.evmCols[k];
  const sources = [
    cols.budget ? `Reading budget from ${cols.budget}` : '',
    cols.actual ? `actuals from ${cols.actual}` : '',
    cols.progress ? `progress from ${cols.progress}` : '',
    cols.window ? `dates from ${cols.window}` : '',
  ].filter(Boolean);
  const tiles: [string, string, ToneName][] = [
    ['PV', money(t.pv), ''],
    ['EV', money(t.ev), ''],
    ['AC', money(t.ac), ''],
    ['BAC', money(t.bac), ''],
    ['SV', money(t.sv), below(t.sv, 0)],
    ['CV', money(t.cv), below(t.cv, 0)],
    ['SPI', index(t.spi), ratioTone(t.spi)],
    ['CPI', index(t.cpi), ratioTone(t.cpi)],
    ['EAC', money(t.eac), ''],
    ['ETC', money(t.etc), ''],
    ['VAC', money(t.vac), below(t.vac, 0)],
    ['TCPI', index(t.tcpi), t.tcpi !== null && t.tcpi > 1.1 ? ' bad' : ''],
  ];
  const over = overspending(rows);
  const pct = (v: number) => `${v.toFixed(1)}%`;
  return (
    <div className="hc-evm">
      <p className="hc-verdicts">
        <span className={`hc-chip verdict-${schedule}`}>
          Schedule: {schedule === 'unknown' ? 'no baseline' : VERDICT_TEXT[schedule]}
        </span>
        <span className={`hc-chip verdict-${cost}`}>
          Cost: {cost === 'unknown' ? 'no spend yet' : VERDICT_TEXT[cost]}
        </span>
        {t.undated > 0 ? <span className="hc-dim">{t.undated} without dates</span> : null}
      </p>
      <div className="hc-evm-tiles">
        {tiles.map(([name, value, tone]) => (
          <div key={name} className={`hc-evm-tile${tone}`} data-evm={name}>
            <span className="hc-dim">{name}</span>
            <b>{value}</b>
          </div>
        ))}
      </div>
      <div className="hc-evm-bars">
        <span className="hc-bar-label">Earned</span>
        <span className="hc-bar">
          <span className="hc-bar-fill" style={{ width: `${Math.min(100, t.pctComplete)}%` }} />
        </span>
        <span>{pct(t.pctComplete)} earned</span>
        <span className="hc-bar-label">Spent</span>
        <span className="hc-bar">
          <span
            className={`hc-bar-fill${t.pctSpent > t.pctComplete ? ' bad' : ''}`}
            style={{ width: `${Math.min(100, Math.max(0, t.pctSpent))}%` }}
          />
        </span>
        <span>{pct(t.pctSpent)} spent</span>
      </div>
      {over.length > 0 ? (
        <>
          <p className="hc-subhead">Spending ahead of value earned</p>
          <ul className="hc-totals">
            {over.map((r, i) => (
              <li key={`${r.id}:${i}`}>
                <span>{r.name}</span>
                <span>
                  <b className="hc-bad">{money(r.cv)}</b>{' '}
                  <span className="hc-dim">CPI {index(r.cpi)}</span>
                </span>
              </li>
            ))}
          </ul>
        </>
      ) : null}
      {sources.length > 0 ? <p className="hc-dim">{sources.join(' · ')}</p> : null}
    </div>
  );
}

// ---- project windows

export function DatesCard({ ctx }: { ctx: CardContext }) {
  const projects = ctx.summary.projects;
  if (projects.length === 0) return <Empty text="No projects" />;
  const windows = new Map(ctx.summary.windows.map((w) => [w.board.id, w]));
  return (
    <ul className="hc-dates ui-list">
      {projects.map((p) => {
        const w = windows.get(p.board.id);
        const late = w !== undefined && w.elapsed > p.pct + 10;
        return (
          <li key={p.board.id}>
            <button type="button" className="hc-row" onClick={() => openProject(p.board.id)}>
              <span className="hc-row-name">{p.board.name}</span>
              <span className="hc-dim">
                {w ? `${formatDate(w.start)} → ${formatDate(w.finish)}` : ''}
              </span>
              <span className="hc-row-meta">{w ? `${w.days}d` : 'no dates'}</span>
            </button>
            <span className="hc-bar hc-window">
              <span className="hc-bar-fill" style={{ width: `${p.pct}%` }} />
              {w ? <span className="hc-mark" style={{ left: `${w.elapsed}%` }} /> : null}
            </span>
            <span className={late ? 'hc-bad' : 'hc-dim'}>{p.pct}%</span>
          </li>
        );
      })}
    </ul>
  );
}

// ---- risks

export function RaidCard({ ctx }: { ctx: CardContext }) {
  const risks = ctx.summary.raid;
  if (risks.length === 0) return <Empty text="No open RAID entries" />;
  const names = new Map(ctx.summary.projects.map((p) => [p.board.id, p.board.name]));
  const all = ctx.scope === ALL_SCOPE;
  return (
    <>
      <ul className="hc-raid">
        {risks.slice(0, 12).map((r) => (
          <li key={`${r.boardId}:${r.entry.id}`} className={`sev-${r.cls}`}>
            <span className="hc-sev" title={r.cls}>
              {r.severity}
            </span>
            <span className="hc-kind">{kindMark(r.entry.kind)}</span>
            <span className="hc-row-name">{r.entry.title}</span>
            {all ? <span className="hc-row-project">{names.get(r.boardId) ?? ''}</span> : null}
            <span className="hc-dim">{r.entry.status || 'open'}</span>
            <span className="hc-dim">{r.entry.due ? formatDate(r.entry.due) : ''}</span>
          </li>
        ))}
      </ul>
      {risks.length > 12 ? (
        <p className="hc-dim">+{risks.length - 12} more in the RAID log</p>
      ) : null}
    </>
  );
}

// ---- baseline drift

export function BaselineCard({ ctx }: { ctx: CardContext }) {
  const drift = ctx.summary.drift;
  if (drift.length === 0) return <Empty text="No projects" />;
  return (
    <ul className="hc-totals">
      {drift.map((d) => (
        <li key={d.board.id}>
          <span>{d.board.name}</span>
          {d.variance ? (
            <span className="hc-drift">
              <span className={d.variance.late > 0 ? 'hc-bad' : ''}>{d.variance.late} late</span>
              <span>{d.variance.onTrack} on plan</span>
              <span>{d.variance.early} early</span>
              <b>{d.variance.worstDays > 0 ? `worst +${d.variance.worstDays}d` : 'on plan'}</b>
            </span>
          ) : (
            <span className="hc-dim">
              {d.hasBaseline ? 'baseline saved — open Baselines to compare' : 'no baseline saved'}
            </span>
          )}
        </li>
      ))}
    </ul>
  );
}

// ---- milestones

export const MILESTONE_WORDS =
  /sign|hand|approv|complet|launch|go-live|golive|practical|milestone|gateway|kick/i;

/** Upcoming open dated items: those named like milestones, else the soonest. */
export function upcomingMilestones(ctx: CardContext, limit = 6): ItemRef[] {
  const today = startOfToday(ctx.now);
  const upcoming = ctx.summary.projects
    .flatMap((p) => p.dated.filter((r) => r.at >= today && !p.doneIds.has(r.item.id)))
    .sort((a, b) => a.at - b.at);
  const named = upcoming.filter((r) => MILESTONE_WORDS.test(r.item.name));
  return (named.length > 0 ? named : upcoming).slice(0, limit);
}

export const msCard = (ctx: CardContext) => (
  <ItemList refs={upcomingMilestones(ctx)} limit={6} meta={dateOf} empty="No upcoming dates" />
);
