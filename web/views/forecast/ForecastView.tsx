// The resource forecast: people needed per month from estimated hours and timeline dates, for
// this project or all of them, as tiles, a stacked chart and a table that copies as CSV.
import { useEffect, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import type { BoardBundle, Id } from '../../board/types';
import { api } from '../../ipc/ipc';
import { defaultByTeam, forecast, forecastCsv, monthLabel, type ForecastBoard } from './spread';
import './forecast.css';

const st = () => useBoard.getState();
const COLOURS = [
  '#56C271',
  '#A78BFA',
  '#22D3EE',
  '#FBBF24',
  '#F472B6',
  '#60A5FA',
  '#F97316',
  '#34D399',
];
const HOURS = [6, 7, 7.5, 8];

function readerOf(bundle: BoardBundle): (i: Id, c: Id) => unknown {
  const m = new Map<string, unknown>();
  for (const c of bundle.cells) m.set(`${c.item_id}|${c.column_id}`, c.value);
  return (i, c) => m.get(`${i}|${c}`) ?? null;
}

const one = (n: number) => n.toFixed(1);

export function ForecastView() {
  const bundle = useBoard((s) => s.bundle);
  return bundle ? <Forecast key={bundle.board.id} bundle={bundle} /> : null;
}

function Forecast({ bundle }: { bundle: BoardBundle }) {
  const cellIndex = useBoard((s) => s.cellIndex);
  const boards = useBoard((s) => s.boards);
  const [all, setAll] = useState(false);
  const [others, setOthers] = useState<BoardBundle[] | null>(null);
  const [byTeam, setByTeam] = useState(() => defaultByTeam(bundle));
  const [hoursPerDay, setHoursPerDay] = useState(7.5);
  const [remainingOnly, setRemainingOnly] = useState(true);
  const [copied, setCopied] = useState(false);

  // The other projects load once, one after another; a board that fails to load is left out.
  useEffect(() => {
    if (!all || others !== null) return;
    let live = true;
    const ids = boards
      .map((b) => b.id)
      .filter((id) => id !== bundle.board.id)
      .slice(0, 40);
    (async () => {
      const got: BoardBundle[] = [];
      for (const id of ids) {
        try {
          const b = (await api.getBoard(id)) as BoardBundle;
          if (b && Array.isArray(b.items)) got.push(b);
        } catch {
          // skipped
        }
        if (!live) return;
      }
      if (live) setOthers(got);
    })();
    return () => {
      live = false;
    };
  }, [all, others, boards, bundle.board.id]);

  const inputs = useMemo<ForecastBoard[]>(() => {
    const own = { bundle, cell: (i: Id, c: Id) => cellIndex.get(i, c) ?? null };
    return all ? [own, ...(others ?? []).map((b) => ({ bundle: b, cell: readerOf(b) }))] : [own];
  }, [bundle, cellIndex, all, others]);
  const f = useMemo(
    () => forecast(inputs, { byTeam, hoursPerDay, remainingOnly }),
    [inputs, byTeam, hoursPerDay, remainingOnly],
  );
  const loading = all && others === null;
  const who = byTeam ? 'Team' : 'Person';
  const top = Math.max(f.available, 0.5, ...[...f.need.values()]);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(forecastCsv(f, byTeam));
      setCopied(true);
      setTimeout(() => setCopied(false), 1800);
    } catch (e) {
      st().say(`Could not copy: ${e instanceof Error ? e.message : String(e)}`);
    }
  };

  return (
    <section className="fc" data-view-module="ForecastView">
      <header className="fc-head">
        <h2>Resource forecast</h2>
        <div className="fc-controls">
          <div className="fc-seg" role="group" aria-label="Scope">
            <button type="button" aria-pressed={!all} onClick={() => setAll(false)}>
              This project
            </button>
            <button type="button" aria-pressed={all} onClick={() => setAll(true)}>
              All my projects
            </button>
          </div>
          <div className="fc-seg" role="group" aria-label="Grouping">
            <button type="button" aria-pressed={byTeam} onClick={() => setByTeam(true)}>
              By team
            </button>
            <button type="button" aria-pressed={!byTeam} onClick={() => setByTeam(false)}>
              By person
            </button>
          </div>
          <label className="fc-field">
            Hours / day
            <select value={hoursPerDay} onChange={(e) => setHoursPerDay(Number(e.target.value))}>
              {HOURS.map((h) => (
                <option key={h} value={h}>
                  {h}
                </option>
              ))}
            </select>
          </label>
          <label className="fc-field">
            <input
              type="checkbox"
              checked={remainingOnly}
              onChange={(e) => setRemainingOnly(e.target.checked)}
            />
            Remaining work only
          </label>
        </div>
      </header>

      {loading ? <div className="fc-card fc-dim">Loading your other projects…</div> : null}

      {!f.hasEstimate ? (
        <div className="fc-card">
          Forecasting needs an Est. Hrs. column — a Numbers column holding the effort for each item.
          Add it from the + button at the end of the table header, then come back here.
        </div>
      ) : f.months.length === 0 ? (
        <div className="fc-card">No remaining items with hours and timeline dates to forecast.</div>
      ) : (
        <>
          <div className="fc-tiles">
            <div className="fc-tile">
              <div className="fc-tile-label">Peak people needed</div>
              <div className="fc-tile-value">{one(f.peak ? f.need.get(f.peak)! : 0)} FTE</div>
              <div className="fc-dim">{f.peak ? monthLabel(f.peak) : ''}</div>
            </div>
            <div className="fc-tile">
              <div className="fc-tile-label">Hours in forecast</div>
              <div className="fc-tile-value">{Math.round(f.totalHours)}h</div>
              <div className="fc-dim">
                {f.projects} project{f.projects === 1 ? '' : 's'}
              </div>
            </div>
            <div className="fc-tile">
              <div className="fc-tile-label">{byTeam ? 'Busiest team' : 'Busiest person'}</div>
              <div className="fc-tile-value fc-ellipsis">{f.buckets[0]?.label ?? '—'}</div>
            </div>
            <div className="fc-tile">
              <div className="fc-tile-label">Months short of people</div>
              <div className={f.short.length ? 'fc-tile-value short' : 'fc-tile-value'}>
                {f.short.length}
              </div>
              <div className="fc-dim">{f.short.map(monthLabel).join(', ')}</div>
            </div>
          </div>

          <div className="fc-card">
            <h3>People needed per month · dashed line = people available ({f.available})</h3>
            <Chart f={f} top={top} />
          </div>

          <div className="fc-card fc-table-wrap">
            <table className="fc-table">
              <thead>
                <tr>
                  <th>{who}</th>
                  <th>Available</th>
                  {f.months.map((m) => (
                    <th key={m}>{monthLabel(m)}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {f.buckets.map((b) => (
                  <tr key={b.key}>
                    <td>{b.label}</td>
                    <td>{b.available}</td>
                    {f.months.map((m) => {
                      const v = f.fte(b, m);
                      const h = b.byMonth.get(m) ?? 0;
                      return (
                        <td key={m} className={v - b.available > 0.05 ? 'over' : ''}>
                          {h > 0 ? (
                            <>
                              {one(v)} <span className="fc-dim">{Math.round(h)}h</span>
                            </>
                          ) : (
                            '–'
                          )}
                        </td>
                      );
                    })}
                  </tr>
                ))}
                <tr className="fc-total">
                  <td>People needed</td>
                  <td>{f.available}</td>
                  {f.months.map((m) => (
                    <td key={m}>{one(f.need.get(m) ?? 0)}</td>
                  ))}
                </tr>
                <tr className="fc-total">
                  <td>Gap</td>
                  <td />
                  {f.months.map((m) => {
                    const gap = f.available - (f.need.get(m) ?? 0);
                    return (
                      <td key={m} className={gap < 0 ? 'over' : 'spare'}>
                        {gap < 0 ? `−${one(-gap)} short` : `+${one(gap)} spare`}
                      </td>
                    );
                  })}
                </tr>
              </tbody>
            </table>
          </div>
        </>
      )}

      <div className="fc-note">
        <p>
          How it works: each item’s Est. hours are spread evenly across the working days of its
          Timeline, split between its owners, totalled per month, then divided by (working days in
          that month × {hoursPerDay} hours).
          {byTeam
            ? ' Teams come from the Team column when the project has one, otherwise from each owner’s role; available = people working in that team. '
            : ' '}
          Red cells mean that {byTeam ? 'team' : 'person'} needs more than is available.
        </p>
        {f.months.length > 0 ? (
          <button type="button" className="btn" onClick={() => void copy()}>
            {copied ? 'Copied ✓' : 'Copy as CSV'}
          </button>
        ) : null}
      </div>
    </section>
  );
}

function Chart({ f, top }: { f: ReturnType<typeof forecast>; top: number }) {
  const W = 680;
  const H = 220;
  const x0 = 40;
  const slot = (W - x0 - 10) / f.months.length;
  const bw = Math.max(8, Math.min(60, slot * 0.6));
  // A label with its year takes about 56 units: on a long range every nth month is named.
  const every = Math.ceil(56 / slot);
  const y = (v: number) => 16 + H - (v / top) * H;
  return (
    <svg
      viewBox={`0 0 ${W} ${H + 50}`}
      className="fc-svg"
      role="img"
      aria-label="People needed per month"
    >
      {[0, 0.5, 1].map((t) => (
        <g key={t} className="fc-axis">
          <line x1={x0} x2={W - 10} y1={y(top * t)} y2={y(top * t)} />
          <text x={x0 - 6} y={y(top * t) + 4} textAnchor="end">
            {one(top * t)}
          </text>
        </g>
      ))}
      {f.months.map((m, i) => {
        const cx = x0 + slot * i + slot / 2;
        const parts = f.buckets.map((b, k) => ({ b, k, v: f.fte(b, m) }));
        const starts = parts.reduce<number[]>((acc, _p, j) => {
          acc.push(j === 0 ? 0 : acc[j - 1] + parts[j - 1].v);
          return acc;
        }, []);
        const need = f.need.get(m) ?? 0;
        return (
          <g key={m} data-month={m}>
            {parts.map(({ b, k, v }, j) =>
              v > 0 ? (
                <rect
                  key={b.key}
                  x={cx - bw / 2}
                  y={y(starts[j] + v)}
                  width={bw}
                  height={y(starts[j]) - y(starts[j] + v)}
                  fill={COLOURS[k % COLOURS.length]}
                >
                  <title>{`${b.label}: ${f.fte(b, m).toFixed(2)} FTE (${Math.round(b.byMonth.get(m) ?? 0)}h)`}</title>
                </rect>
              ) : null,
            )}
            <text x={cx} y={y(need) - 5} textAnchor="middle" className="fc-need">
              {one(need)}
            </text>
            {i % every === 0 ? (
              <text x={cx} y={16 + H + 18} textAnchor="middle">
                {monthLabel(m)}
              </text>
            ) : null}
          </g>
        );
      })}
      <line x1={x0} x2={W - 10} y1={y(f.available)} y2={y(f.available)} className="fc-available" />
    </svg>
  );
}
