// The baselines view: captured snapshots of the plan as chips, and a side-by-side comparison of
// any two plans (a baseline against the live plan, or two baselines).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import { api, errorText } from '../../ipc/ipc';
import { confirm, prompt } from '../../ui/Dialog';
import {
  CURRENT,
  admits,
  barBox,
  captureDate,
  compare,
  counts,
  driftText,
  finishText,
  pillColour,
  planDate,
  planOf,
  type Baseline,
  type CompareRow,
  type Filter,
  type PlanEntry,
} from './compare';
import './baselines.css';

const say = (t: string) => useBoard.getState().say(t);

function asBaselines(v: unknown): Baseline[] {
  return Array.isArray(v)
    ? v.filter((b): b is Baseline => typeof b === 'object' && b !== null && 'id' in b)
    : [];
}

function PlanCell({ e }: { e: PlanEntry | undefined }) {
  if (!e || (e.start === null && e.end === null)) return <span className="bl-dim">—</span>;
  return (
    <span>
      {planDate(e.start ?? e.end)} → {planDate(e.end)}
    </span>
  );
}

function Pill({ text }: { text: string }) {
  return (
    <span className="bl-pill" style={{ background: pillColour(text) }}>
      {text}
    </span>
  );
}

function Row({ r, t0, span }: { r: CompareRow; t0: number; span: number }) {
  const a = barBox(r.a, t0, span);
  const b = barBox(r.b, t0, span);
  const tone = r.drift === null || r.drift === 0 ? '' : r.drift > 0 ? 'late' : 'early';
  return (
    <tr data-item-id={r.id}>
      <td>
        <b>{r.name}</b>
      </td>
      <td>
        <PlanCell e={r.a} />
      </td>
      <td>
        <PlanCell e={r.b} />
      </td>
      <td>
        <div className="bl-track">
          {a ? (
            <span className="bl-bar a" style={{ left: `${a.left}%`, width: `${a.width}%` }} />
          ) : null}
          {b ? (
            <span className="bl-bar b" style={{ left: `${b.left}%`, width: `${b.width}%` }} />
          ) : null}
        </div>
      </td>
      <td className={`bl-drift ${tone}`}>{driftText(r)}</td>
      <td>
        {r.statusChanged && r.a && r.b ? (
          <span className="bl-status">
            <Pill text={r.a.status} /> → <Pill text={r.b.status} />
          </span>
        ) : (
          <span className="bl-dim">—</span>
        )}
      </td>
    </tr>
  );
}

export function BaselinesView() {
  const boardId = useBoard((s) => s.bundle?.board.id ?? null);
  // Keyed by board: opening another board starts with fresh view state.
  return boardId ? <Baselines key={boardId} boardId={boardId} /> : null;
}

function Baselines({ boardId }: { boardId: string }) {
  const [list, setList] = useState<Baseline[]>([]);
  const [loading, setLoading] = useState(true);
  const [planA, setPlanA] = useState('');
  const [planB, setPlanB] = useState(CURRENT);
  const [cache, setCache] = useState<ReadonlyMap<string, unknown>>(() => new Map());
  const [filter, setFilter] = useState<Filter>('all');
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);

  // The list, then the plans kept when still listed; callers show the loading card first.
  const fetchList = useCallback(
    () =>
      api.listBaselines(boardId).then(
        (answer) => {
          const got = asBaselines(answer);
          setList(got);
          setPlanA((a) => (got.some((b) => b.id === a) ? a : (got[0]?.id ?? '')));
          setPlanB((b) => (b === CURRENT || got.some((x) => x.id === b) ? b : CURRENT));
          setLoading(false);
        },
        (e: unknown) => {
          say(errorText(e));
          setLoading(false);
        },
      ),
    [boardId],
  );
  const reload = () => {
    setLoading(true);
    return fetchList();
  };

  useEffect(() => {
    void fetchList();
  }, [fetchList]);

  // Fetch the variance answers the chosen plans need, each once while the view stays open.
  const asked = useRef(new Set<string>());
  useEffect(() => {
    for (const key of [planA, planB]) {
      if (key === '' || key === CURRENT || cache.has(key) || asked.current.has(key)) continue;
      if (!list.some((b) => b.id === key)) continue;
      asked.current.add(key);
      api.baselineVariance(key).then(
        (answer) => setCache((c) => (c.has(key) ? c : new Map(c).set(key, answer))),
        (e) => {
          asked.current.delete(key);
          say(errorText(e));
        },
      );
    }
  }, [planA, planB, list, cache]);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const t = setTimeout(() => document.addEventListener('click', close), 0);
    return () => {
      clearTimeout(t);
      document.removeEventListener('click', close);
    };
  }, [menu]);

  const a = useMemo(() => planOf(planA, cache), [planA, cache]);
  const b = useMemo(() => planOf(planB, cache), [planB, cache]);
  const cmp = useMemo(() => (a && b ? compare(a, b) : null), [a, b]);
  const n = useMemo(() => counts(cmp?.rows ?? []), [cmp]);

  const label = (key: string) =>
    key === CURRENT ? 'Current plan' : (list.find((x) => x.id === key)?.name ?? '');

  const capture = async () => {
    const fallback = `Baseline ${list.length + 1}`;
    const got = await prompt('Capture a baseline', fallback, {
      label:
        'A baseline freezes today’s dates, statuses and hours so you can prove what changed later. You can keep as many as you like.',
      placeholder: 'e.g. Contract signed, Rev C',
      confirmText: 'Capture',
    });
    if (got === null) return;
    const name = got.trim() || fallback;
    try {
      const id = await api.saveBaseline(boardId, name);
      say(`Baseline "${name}" captured`);
      await reload();
      if (typeof id === 'string' && id) {
        setPlanA(id);
        setPlanB(CURRENT);
      }
    } catch (e) {
      say(errorText(e));
    }
  };

  const remove = async (bl: Baseline) => {
    const ok = await confirm(`Delete "${bl.name}"?`, {
      body: 'The snapshot is discarded. Your live dates are untouched.',
      confirmText: 'Delete',
      danger: true,
    });
    if (!ok) return;
    try {
      await api.deleteBaseline(bl.id);
      if (planA === bl.id) setPlanA('');
      if (planB === bl.id) setPlanB(CURRENT);
      await reload();
    } catch (e) {
      say(errorText(e));
    }
  };

  const options = list.map((x) => (
    <option key={x.id} value={x.id}>
      {x.name} · {captureDate(x.created_at)}
    </option>
  ));
  const shown = cmp ? cmp.rows.filter((r) => admits(filter, r)) : [];
  const menuFor = menu ? list.find((x) => x.id === menu.id) : undefined;
  const filters: [Filter, string, number][] = [
    ['all', 'All', n.all],
    ['late', 'Later', n.late],
    ['early', 'Earlier', n.early],
    ['changed', 'Status / scope changed', n.changed],
  ];
  const finish = cmp?.finishMoved ?? 0;

  return (
    <section className="bl ui-page" data-view-module="BaselinesView">
      <header className="bl-head ui-head">
        <div>
          <h2>Baselines</h2>
          <p className="bl-sub">
            Capture snapshots of the plan, then compare any two — or any one against today.
          </p>
        </div>
        <button type="button" className="btn btn-primary" onClick={() => void capture()}>
          + Capture baseline
        </button>
      </header>

      {loading ? <div className="bl-card ui-card">Loading baselines…</div> : null}
      {!loading && list.length === 0 ? (
        <div className="bl-card ui-card">
          No baselines yet. Capture one now, change some dates in the Table or Timeline, then
          capture another to compare.
        </div>
      ) : null}

      {list.length > 0 ? (
        <div className="bl-chips">
          {list.map((x) => (
            <div
              key={x.id}
              className={`bl-chip${x.id === planA || x.id === planB ? ' on' : ''}`}
              data-baseline-id={x.id}
              onContextMenu={(e) => {
                e.preventDefault();
                setMenu({ id: x.id, x: e.clientX, y: e.clientY });
              }}
            >
              <div>
                <b>{x.name}</b>
                <div className="bl-chip-meta">
                  {captureDate(x.created_at)} · {x.items} items
                </div>
              </div>
              <button
                type="button"
                className="bl-chip-menu"
                aria-label="Baseline menu"
                onClick={(e) => {
                  const r = e.currentTarget.getBoundingClientRect();
                  setMenu({ id: x.id, x: r.left, y: r.bottom + 4 });
                }}
              >
                ⋯
              </button>
            </div>
          ))}
        </div>
      ) : null}

      {menu && menuFor ? (
        <div
          className="bl-menu popup-surface"
          role="menu"
          style={{ left: menu.x, top: menu.y }}
          onClick={(e) => e.stopPropagation()}
        >
          <button
            type="button"
            role="menuitem"
            className="vx-menu-entry"
            onClick={() => {
              setMenu(null);
              setPlanA(menuFor.id);
              setPlanB(CURRENT);
            }}
          >
            Compare against current plan
          </button>
          <hr />
          <button
            type="button"
            role="menuitem"
            className="vx-menu-entry danger"
            onClick={() => {
              setMenu(null);
              void remove(menuFor);
            }}
          >
            Delete baseline
          </button>
        </div>
      ) : null}

      {list.length > 0 ? (
        <>
          <div className="bl-compare">
            <span>Compare</span>
            <select aria-label="Plan A" value={planA} onChange={(e) => setPlanA(e.target.value)}>
              {planA === '' ? <option value="">—</option> : null}
              {options}
            </select>
            <span>against</span>
            <select aria-label="Plan B" value={planB} onChange={(e) => setPlanB(e.target.value)}>
              {options}
              <option value={CURRENT}>Current plan (live)</option>
            </select>
            <span className="bl-legend">
              <span className="bl-swatch a" /> {label(planA)}
              <span className="bl-swatch b" /> {label(planB)}
            </span>
          </div>

          <div className="bl-figures">
            <Figure
              icon="⚑"
              label="Finish moved"
              value={finishText(finish)}
              colour={finish > 0 ? '#C0262D' : '#177A45'}
            />
            <Figure
              icon="◷"
              label="Items later"
              value={String(n.late)}
              colour={n.late > 0 ? '#B45309' : '#475569'}
            />
            <Figure icon="✓" label="Items earlier" value={String(n.early)} colour="#177A45" />
            <Figure
              icon="↻"
              label="Status changed"
              value={String(n.statusChanged)}
              colour="#6D4AD6"
            />
          </div>

          <div className="bl-filters" role="group" aria-label="Filter">
            {filters.map(([key, text, count]) => (
              <button
                type="button"
                key={key}
                className={`bl-filter${filter === key ? ' on' : ''}`}
                aria-pressed={filter === key}
                onClick={() => setFilter(key)}
              >
                {text} <span className="bl-count">{count}</span>
              </button>
            ))}
            <span className="bl-dim">{n.onPlan} on plan</span>
          </div>

          {cmp ? (
            <table className="bl-table">
              <thead>
                <tr>
                  <th>Item</th>
                  <th>{label(planA)}</th>
                  <th>{label(planB)}</th>
                  <th style={{ width: '34%' }}>Plan vs plan</th>
                  <th>Drift</th>
                  <th>Status</th>
                </tr>
              </thead>
              <tbody>
                {shown.length === 0 ? (
                  <tr>
                    <td colSpan={6} className="bl-dim">
                      Nothing in this filter.
                    </td>
                  </tr>
                ) : (
                  shown.map((r) => <Row key={r.id} r={r} t0={cmp.t0} span={cmp.span} />)
                )}
              </tbody>
            </table>
          ) : (
            <div className="bl-card ui-card">Loading comparison…</div>
          )}
        </>
      ) : null}
    </section>
  );
}

function Figure(props: { icon: string; label: string; value: string; colour: string }) {
  return (
    <div className="bl-figure" style={{ borderTopColor: props.colour }}>
      <span className="bl-figure-icon" style={{ color: props.colour }}>
        {props.icon}
      </span>
      <div>
        <div className="bl-figure-value" style={{ color: props.colour }}>
          {props.value}
        </div>
        <div className="bl-figure-label">{props.label}</div>
      </div>
    </div>
  );
}
