// The dashboard: a fixed top section over the whole board, then a customisable grid of extra
// cards over the view's filtered items, whose choice and order are kept per board.
import { useMemo, useState, type ReactNode } from 'react';
import { useBoard } from '../../board/board';
import { shownColumns } from '../../board/cells';
import { completionTest, useTrackingStore } from '../../board/completion';
import { readKey, writeKey } from '../../board/store/state';
import type { BoardBundle, Id } from '../../board/types';
import { captureDate, planDate } from '../baselines/compare';
import {
  CARDS,
  extraCards,
  moveCard,
  readOrder,
  readShown,
  topSection,
  type Extra,
  type Slice,
} from './figures';
import { Icon } from '../../ui/Icon';
import { contrastText } from '../../registry/cellLogic';
import './dashboard.css';

const st = () => useBoard.getState();
const cellOf = (i: Id, c: Id) => st().cell(i, c);
const MORE_KEY = 'velora.dash.more';

function parse(text: string | null): unknown {
  try {
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

function Ring({ slices, centre }: { slices: Slice[]; centre: string }) {
  const total = slices.reduce((a, s) => a + s.count, 0) || 1;
  const r = 42;
  const circ = 2 * Math.PI * r;
  const offsets = slices.reduce<number[]>((acc, _s, i) => {
    acc.push(i === 0 ? 0 : acc[i - 1] + slices[i - 1].count);
    return acc;
  }, []);
  return (
    <svg viewBox="0 0 120 120" className="db-ring" role="img" aria-label="Status mix">
      <circle cx={60} cy={60} r={r} className="db-ring-track" />
      {slices.map((s, i) => (
        <circle
          key={i}
          cx={60}
          cy={60}
          r={r}
          fill="none"
          stroke={s.colour}
          strokeWidth={16}
          strokeDasharray={`${(s.count / total) * circ} ${circ}`}
          strokeDashoffset={-(offsets[i] / total) * circ}
          transform="rotate(-90 60 60)"
        >
          <title>{`${s.label}: ${s.count}`}</title>
        </circle>
      ))}
      <text x={60} y={60} textAnchor="middle" className="db-ring-pct">
        {centre}
      </text>
      <text x={60} y={76} textAnchor="middle" className="db-ring-sub">
        complete
      </text>
    </svg>
  );
}

function Top({ bundle, now }: { bundle: BoardBundle; now: number }) {
  useBoard((s) => s.cellIndex);
  useBoard((s) => s.formulas);
  const top = topSection(bundle, cellOf, now);
  const maxHours = Math.max(1, ...top.byPerson.map((p) => p.hours));
  return (
    <div className="db-top">
      <div className="db-figures">
        <Figure label="Items" value={String(top.items)} />
        <Figure label="Complete" value={`${top.complete}%`} />
        <Figure label="Overdue" value={String(top.overdue)} danger={top.overdue > 0} />
        <Figure label="Hours left" value={`${top.hoursLeft}h`} />
      </div>
      <div className="db-top-cards">
        <div className="db-card ui-card ui-card-pad">
          <h3>Status mix</h3>
          <div className="db-mix">
            <Ring slices={top.mix} centre={`${top.complete}%`} />
            <ul className="db-legend">
              {top.mix.map((s, i) => (
                <li key={i}>
                  <span className="db-swatch" style={{ background: s.colour }} />
                  {s.label} <b>{s.count}</b>
                </li>
              ))}
            </ul>
          </div>
        </div>
        <div className="db-card ui-card ui-card-pad">
          <h3>Hours by person</h3>
          {top.byPerson.length === 0 ? (
            <p className="ui-dim">
              {top.hasHours
                ? 'No hours on assigned items yet.'
                : 'Add an Est. Hrs. column to see hours per person.'}
            </p>
          ) : (
            top.byPerson.map((p) => (
              <div key={p.id} className="db-bar-row with-avatar">
                <span className="db-avatar" style={{ background: p.colour }}>
                  {p.initials}
                </span>
                <span className="db-bar-name">{p.name}</span>
                <span className="db-track">
                  <span
                    className="db-fill"
                    style={{ width: `${(100 * p.hours) / maxHours}%`, background: p.colour }}
                  />
                </span>
                <span className="db-num">{Math.round(p.hours * 10) / 10}h</span>
              </div>
            ))
          )}
        </div>
        <div className="db-card ui-card ui-card-pad">
          <h3>Next up</h3>
          {top.next.length === 0 ? (
            <p className="ui-dim">Everything is done 🎉</p>
          ) : (
            <ul className="db-list ui-list">
              {top.next.map((n) => (
                <li key={n.id}>
                  <button type="button" className="db-link" onClick={() => st().setOpenItem(n.id)}>
                    {n.name}
                  </button>
                  {n.status ? (
                    <span
                      className="db-pill"
                      style={{ background: n.statusColour, color: contrastText(n.statusColour) }}
                    >
                      {n.status}
                    </span>
                  ) : null}
                  <span className={n.late ? 'db-date late' : 'db-date'}>
                    {n.end ? planDate(n.end) : '—'}
                    {n.late ? ' · late' : ''}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </div>
      </div>
    </div>
  );
}

function Figure({ label, value, danger }: { label: string; value: string; danger?: boolean }) {
  return (
    <div className="db-figure ui-card ui-card-pad">
      <div className={danger ? 'db-figure-value danger' : 'db-figure-value'}>{value}</div>
      <div className="db-figure-label">{label}</div>
    </div>
  );
}

function Names({
  list,
  empty,
}: {
  list: { id: Id; name: string; note?: string }[];
  empty: string;
}) {
  if (list.length === 0) return <p className="ui-dim">{empty}</p>;
  return (
    <ul className="db-list ui-list">
      {list.map((x) => (
        <li key={x.id}>
          <button type="button" className="db-link" onClick={() => st().setOpenItem(x.id)}>
            {x.name}
          </button>
          {x.note ? <span className="ui-dim">{x.note}</span> : null}
        </li>
      ))}
    </ul>
  );
}

function Bars({
  rows,
  empty,
}: {
  rows: { label: string; count: number; colour?: string }[];
  empty: string;
}) {
  if (rows.length === 0) return <p className="ui-dim">{empty}</p>;
  const max = Math.max(1, ...rows.map((r) => r.count));
  return (
    <>
      {rows.map((r, i) => (
        <div key={i} className="db-bar-row">
          <span className="db-bar-name">{r.label}</span>
          <span className="db-track">
            <span
              className="db-fill"
              style={{
                width: `${(100 * r.count) / max}%`,
                background: r.colour ?? 'var(--accent)',
              }}
            />
          </span>
          <span className="db-num">{r.count}</span>
        </div>
      ))}
    </>
  );
}

const money = (n: number) => `£${n.toLocaleString('en-GB', { maximumFractionDigits: 0 })}`;

function cardBody(key: string, x: Extra): ReactNode {
  switch (key) {
    case 'completion':
      return (
        <>
          <div className="db-big">{x.completion.pct}%</div>
          <div className="ui-dim">
            {x.completion.done} of {x.completion.total} items done
          </div>
        </>
      );
    case 'battery': {
      const total = x.battery.reduce((a, s) => a + s.count, 0);
      return (
        <>
          <div className="db-battery">
            {x.battery.map((s, i) => (
              <span
                key={i}
                style={{ flexGrow: s.count, background: s.colour, color: contrastText(s.colour) }}
                title={`${s.label}: ${s.count}`}
              >
                {s.count / total > 0.11 ? s.count : ''}
              </span>
            ))}
          </div>
          <ul className="db-legend inline">
            {x.battery.map((s, i) => (
              <li key={i}>
                <span className="db-swatch" style={{ background: s.colour }} />
                {s.label} <b>{s.count}</b>
              </li>
            ))}
          </ul>
        </>
      );
    }
    case 'overdue':
      return (
        <>
          <div className={x.overdue.count > 0 ? 'db-big danger' : 'db-big'}>{x.overdue.count}</div>
          {x.overdue.names.map((n, i) => (
            <div key={i} className="ui-dim">
              {n}
            </div>
          ))}
        </>
      );
    case 'upcoming':
      return (
        <Names
          list={x.upcoming.map((u) => ({ ...u, note: planDate(u.due) }))}
          empty="Nothing due this week"
        />
      );
    case 'priority':
      return x.priority === null ? (
        <p className="ui-dim">No priority column</p>
      ) : (
        <Bars rows={x.priority} empty="No open items" />
      );
    case 'blocked':
      return <Names list={x.blocked} empty="Nothing is blocked" />;
    case 'workload':
      return (
        <Bars
          rows={x.workload.map((w) => ({ label: w.name, count: w.count }))}
          empty="No one assigned yet"
        />
      );
    case 'unassigned':
      return x.unassigned === null ? (
        <p className="ui-dim">No people column</p>
      ) : (
        <Names list={x.unassigned} empty="Everything open has an owner" />
      );
    case 'cost':
      return (
        <>
          <div className="db-big">{money(x.cost.amount)}</div>
          <div className="ui-dim">{Math.round(x.cost.hours * 10) / 10}h estimated</div>
        </>
      );
    case 'finish':
      return (
        <>
          <div className="db-big">{x.finish.days ?? '—'}</div>
          <div className="ui-dim">
            {x.finish.date === null ? 'No timeline set' : captureDate(x.finish.date)}
          </div>
        </>
      );
    case 'automations':
      return (
        <>
          <div className="db-big">{x.automations.enabled}</div>
          <div className="ui-dim">{x.automations.runs} total runs</div>
          <button type="button" className="db-link" onClick={() => st().setView('automations')}>
            Manage →
          </button>
        </>
      );
    case 'groups':
      return (
        <Bars
          rows={x.groups.map((g) => ({ label: g.title, count: g.count, colour: g.colour }))}
          empty="No groups"
        />
      );
    case 'recent':
      return (
        <Names
          list={x.recent.map((r) => ({ ...r, note: captureDate(r.at) }))}
          empty="No activity yet"
        />
      );
    default:
      return (
        <ul className="db-summary">
          <li>📋 {x.summary.groups} groups</li>
          <li>🧩 {x.summary.columns} columns</li>
          <li>🔗 {x.summary.deps} dependencies</li>
          <li>👥 {x.summary.people} people</li>
        </ul>
      );
  }
}

function Extras({
  bundle,
  now,
  order,
  shown,
  onMove,
}: {
  bundle: BoardBundle;
  now: number;
  order: string[];
  shown: Record<string, boolean>;
  onMove: (key: string, target: string) => void;
}) {
  useBoard((s) => s.cellIndex);
  useBoard((s) => s.views);
  useBoard((s) => s.query);
  useTrackingStore((s) => s.version);
  const [dragging, setDragging] = useState<string | null>(null);
  const visible = shownColumns(bundle.columns);
  const tracked = completionTest(bundle.board.id, visible, cellOf).source;
  const x = extraCards(
    bundle,
    visible,
    st().filteredItems(),
    cellOf,
    now,
    tracked ? { colId: tracked.column.id, doneId: tracked.doneId } : null,
  );
  const labels = new Map(CARDS.map(([k, l]) => [k, l]));
  return (
    <div className="db-grid">
      {order
        .filter((k) => shown[k])
        .map((k) => (
          <div
            key={k}
            className={`db-card ui-card ui-card-pad db-extra${k === 'battery' || k === 'recent' ? ' wide' : ''}${dragging === k ? ' dragging' : ''}`}
            data-card={k}
            onDragOver={(e) => {
              if (dragging) e.preventDefault();
            }}
            onDrop={(e) => {
              e.preventDefault();
              if (dragging) onMove(dragging, k);
              setDragging(null);
            }}
          >
            <div className="db-card-head">
              <h3>{labels.get(k)}</h3>
              <span
                className="db-grip"
                draggable
                title="Drag to reorder this card"
                aria-label="Drag to reorder this card"
                onDragStart={(e) => {
                  e.dataTransfer.setData('text/plain', k);
                  setDragging(k);
                }}
                onDragEnd={() => setDragging(null)}
              >
                <Icon name="grip" />
              </span>
            </div>
            {cardBody(k, x)}
          </div>
        ))}
    </div>
  );
}

export function DashboardView() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = bundle?.board.id ?? '';
  return bundle ? <Dashboard key={boardId} bundle={bundle} /> : null;
}

function Dashboard({ bundle }: { bundle: BoardBundle }) {
  const id = bundle.board.id;
  const [shown, setShown] = useState(() => readShown(parse(readKey(`velora.dash-widgets.${id}`))));
  const [order, setOrder] = useState(() => readOrder(parse(readKey(`velora.dash-order.${id}`))));
  const [more, setMore] = useState(() => readKey(MORE_KEY) === '1');
  const [customising, setCustomising] = useState(false);
  // Today as of opening the view: the figures compare dates against it.
  const [now] = useState(() => Date.now());
  const liveCount = useMemo(
    () => bundle.items.filter((it) => !it.deleted_at && !it.parent_id).length,
    [bundle],
  );
  const name = bundle.board.name;

  return (
    <section className="db ui-page" data-view-module="DashboardView">
      <header className="db-head ui-head">
        <div>
          <h2>Dashboard</h2>
          <p className="ui-dim">
            {liveCount} item{liveCount === 1 ? '' : 's'} on {name}
          </p>
        </div>
        <button
          type="button"
          className="btn"
          title="Choose what appears on this project's dashboard"
          onClick={() => setCustomising(!customising)}
        >
          ⚙ Customise
        </button>
      </header>
      {customising ? (
        <div
          className="db-card ui-card ui-card-pad db-customise"
          role="region"
          aria-label="Cards on this project"
        >
          <h3>Cards on this project</h3>
          <div className="db-checks">
            {CARDS.map(([k, label, hint]) => (
              <label key={k} className="db-check">
                <input
                  type="checkbox"
                  checked={shown[k]}
                  onChange={(e) => {
                    const next = { ...shown, [k]: e.target.checked };
                    setShown(next);
                    writeKey(`velora.dash-widgets.${id}`, JSON.stringify(next));
                  }}
                />
                <span>
                  <b>{label}</b>
                  <span className="ui-dim"> {hint}</span>
                </span>
              </label>
            ))}
          </div>
          <p className="ui-dim">
            Tick what you want, then drag any card by its ⠿ grip to rearrange the board. This layout
            is saved for {name} only.
          </p>
          <div className="db-actions">
            <button
              type="button"
              className="btn"
              onClick={() => {
                try {
                  localStorage.removeItem(`velora.dash-widgets.${id}`);
                  localStorage.removeItem(`velora.dash-order.${id}`);
                } catch {
                  // storage unavailable: the defaults apply for this page
                }
                setShown(readShown(null));
                setOrder(readOrder(null));
              }}
            >
              Reset layout
            </button>
            <button type="button" className="btn btn-primary" onClick={() => setCustomising(false)}>
              Done
            </button>
          </div>
        </div>
      ) : null}
      <Top bundle={bundle} now={now} />
      {!customising ? (
        <button
          type="button"
          className="btn db-more"
          onClick={() => {
            writeKey(MORE_KEY, more ? '0' : '1');
            setMore(!more);
          }}
        >
          {more ? 'Hide extra cards' : 'Show extra cards'}
        </button>
      ) : null}
      {more || customising ? (
        <Extras
          bundle={bundle}
          now={now}
          order={order}
          shown={shown}
          onMove={(key, target) => {
            const next = moveCard(order, key, target);
            setOrder(next);
            writeKey(`velora.dash-order.${id}`, JSON.stringify(next));
          }}
        />
      ) : null}
    </section>
  );
}
