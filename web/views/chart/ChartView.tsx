// The chart view: two fixed cards, then the view's own list of charts, each configurable and
// saved in the view's configuration.
import { useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import { shownColumns } from '../../board/cells';
import type { Column, Item } from '../../board/types';
import {
  CHART_KINDS,
  GROUPABLE,
  GROUP_KEY,
  LIMITS,
  MEASURABLE,
  MEASURES,
  PERIODS,
  SORTS,
  chartData,
  defaultChart,
  newChartId,
  normaliseChart,
  shortNumber,
  type ChartContext,
  type ChartSpec,
} from './buckets';
import { hoursByPerson, hoursColumn, statusCounts } from './cards';
import { Plot } from './Plot';
import { Icon } from '../../ui/Icon';
import './chart.css';

const st = () => useBoard.getState();

function useChartInputs() {
  const bundle = useBoard((s) => s.bundle);
  // Re-read on every change the filtered rows depend on.
  useBoard((s) => s.cellIndex);
  useBoard((s) => s.formulas);
  useBoard((s) => s.query);
  const views = useBoard((s) => s.views);
  const activeViewId = useBoard((s) => s.activeViewId);
  const items = st().filteredItems();
  const config = useMemo(() => st().config(), [views, activeViewId]); // eslint-disable-line react-hooks/exhaustive-deps
  return { bundle, items, config };
}

function StatusCard({ col, total, items }: { col?: Column; total: number; items: Item[] }) {
  const rows = useMemo(
    () => (col ? statusCounts(col, items, (i, c) => st().cell(i, c)) : []),
    [col, items],
  );
  return (
    <div className="ch-card" data-card="status">
      <h3>Items by status</h3>
      {!col ? (
        <p className="ch-dim">Add a Status column to see this.</p>
      ) : (
        <div className="ch-rows">
          {rows.map((r, i) => (
            <div key={i} className="ch-row" data-label={r.text} data-count={r.count}>
              <span className="ch-row-label">{r.text}</span>
              <span className="ch-row-track">
                <span
                  className="ch-row-fill"
                  style={{ width: `${total ? (100 * r.count) / total : 0}%`, background: r.colour }}
                />
              </span>
              <span className="ch-row-value">{r.count}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function HoursCard(props: { columns: Column[]; items: Item[] }) {
  const bundle = useBoard((s) => s.bundle);
  const hoursCol = hoursColumn(props.columns);
  const rows = useMemo(
    () =>
      hoursCol
        ? hoursByPerson(
            hoursCol,
            props.columns.filter((c) => c.type === 'people'),
            props.items,
            bundle?.people ?? [],
            (i, c) => st().cell(i, c),
          )
        : [],
    [hoursCol, props.columns, props.items, bundle],
  );
  const max = Math.max(1, ...rows.map((r) => r.hours));
  return (
    <div className="ch-card" data-card="hours">
      <h3>Estimated hours by person</h3>
      {!hoursCol ? (
        <p className="ch-dim">
          This project has no hours column. Add a Numbers column named for hours, such as “Est.
          Hours”, to see this.
        </p>
      ) : rows.length === 0 ? (
        <p className="ch-dim">No owners with estimated hours yet.</p>
      ) : (
        <div className="ch-rows">
          {rows.map((r) => (
            <div key={r.id} className="ch-row" data-label={r.name}>
              <span className="ch-row-label">{r.name}</span>
              <span className="ch-row-track">
                <span
                  className="ch-row-fill"
                  style={{ width: `${(100 * r.hours) / max}%`, background: r.colour }}
                />
              </span>
              <span className="ch-row-value">{shortNumber(r.hours)}h</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function Configure(props: {
  spec: ChartSpec;
  columns: Column[];
  onChange: (patch: Partial<ChartSpec>) => void;
}) {
  const { spec, columns, onChange } = props;
  const groupable = columns.filter((c) => GROUPABLE.has(c.type));
  const measurable = columns.filter((c) => MEASURABLE.has(c.type));
  const groupCol = columns.find((c) => c.id === spec.groupBy);
  const dated = groupCol?.type === 'date' || groupCol?.type === 'timeline';
  const flags: [keyof ChartSpec, string][] = [
    ['showValues', 'Show values'],
    ['showLegend', 'Show legend'],
    ['hideEmpty', 'Hide empty'],
    ['includeSubitems', 'Include subitems'],
  ];
  return (
    <div className="ch-config">
      <label>
        Title
        <input
          value={spec.title ?? ''}
          placeholder="Automatic"
          onChange={(e) => onChange({ title: e.target.value || undefined })}
        />
      </label>
      <label>
        Chart type
        <select
          value={spec.kind}
          onChange={(e) => onChange({ kind: e.target.value as ChartSpec['kind'] })}
        >
          {CHART_KINDS.map(([k, l]) => (
            <option key={k} value={k}>
              {l}
            </option>
          ))}
        </select>
      </label>
      <label>
        Group by
        <select value={spec.groupBy} onChange={(e) => onChange({ groupBy: e.target.value })}>
          <option value={GROUP_KEY}>Board groups</option>
          {groupable.map((c) => (
            <option key={c.id} value={c.id}>
              {c.title}
            </option>
          ))}
        </select>
      </label>
      <label>
        Measure
        <select
          value={spec.measure}
          onChange={(e) => {
            const measure = e.target.value as ChartSpec['measure'];
            const patch: Partial<ChartSpec> = { measure };
            if (measure !== 'count' && !spec.measureCol && measurable[0])
              patch.measureCol = measurable[0].id;
            onChange(patch);
          }}
        >
          {MEASURES.map(([k, l]) => (
            <option key={k} value={k}>
              {l}
            </option>
          ))}
        </select>
      </label>
      {spec.measure !== 'count' ? (
        <label>
          Value column
          <select
            value={spec.measureCol ?? ''}
            onChange={(e) => onChange({ measureCol: e.target.value || undefined })}
          >
            <option value="">Choose a number column…</option>
            {measurable.map((c) => (
              <option key={c.id} value={c.id}>
                {c.title}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      {dated ? (
        <label>
          Bucket by
          <select
            value={spec.bucket ?? 'month'}
            onChange={(e) => onChange({ bucket: e.target.value as ChartSpec['bucket'] })}
          >
            {PERIODS.map((p) => (
              <option key={p} value={p}>
                {p[0].toUpperCase() + p.slice(1)}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      <label>
        Sort
        <select
          value={spec.sort}
          onChange={(e) => onChange({ sort: e.target.value as ChartSpec['sort'] })}
        >
          {SORTS.map(([k, l]) => (
            <option key={k} value={k}>
              {l}
            </option>
          ))}
        </select>
      </label>
      <label>
        Top N
        <select
          value={spec.limit ?? ''}
          onChange={(e) => onChange({ limit: e.target.value ? Number(e.target.value) : undefined })}
        >
          <option value="">Show all</option>
          {LIMITS.map((n) => (
            <option key={n} value={n}>
              Top {n}
            </option>
          ))}
        </select>
      </label>
      <div className="ch-flags">
        {flags.map(([k, l]) => (
          <label key={k} className="ch-flag">
            <input
              type="checkbox"
              checked={Boolean(spec[k])}
              onChange={(e) => onChange({ [k]: e.target.checked })}
            />
            {l}
          </label>
        ))}
      </div>
    </div>
  );
}

function ChartCard(props: {
  spec: ChartSpec;
  ctx: ChartContext;
  items: Item[];
  columns: Column[];
  canRemove: boolean;
  onChange: (patch: Partial<ChartSpec>) => void;
  onDuplicate: () => void;
  onRemove: () => void;
}) {
  const { spec, ctx, items } = props;
  const [open, setOpen] = useState(false);
  const data = useMemo(() => chartData(spec, items, ctx), [spec, items, ctx]);
  return (
    <div
      className={`ch-card ch-chart${spec.wide ? ' wide' : ''}`}
      data-chart-id={spec.id}
      data-kind={spec.kind}
    >
      <div className="ch-chart-head">
        <div>
          <h3>{data.title}</h3>
          <div className="ch-dim">
            {data.bars.length} series · {shortNumber(data.total)} total
          </div>
        </div>
        <div className="ch-tools">
          <button
            type="button"
            title={spec.wide ? 'Normal width' : 'Full width'}
            aria-label={spec.wide ? 'Normal width' : 'Full width'}
            aria-pressed={Boolean(spec.wide)}
            onClick={() => props.onChange({ wide: !spec.wide || undefined })}
          >
            <Icon name="width" />
          </button>
          <button
            type="button"
            title="Duplicate"
            aria-label="Duplicate chart"
            onClick={props.onDuplicate}
          >
            <Icon name="duplicate" />
          </button>
          {props.canRemove ? (
            <button type="button" title="Remove" aria-label="Remove chart" onClick={props.onRemove}>
              <Icon name="close" />
            </button>
          ) : null}
          <button type="button" className="ch-configure" onClick={() => setOpen(!open)}>
            {open ? 'Done' : 'Configure'}
          </button>
        </div>
      </div>
      {open ? <Configure spec={spec} columns={props.columns} onChange={props.onChange} /> : null}
      <div className="ch-plot">
        {data.message ? (
          <p className="ch-message">{data.message}</p>
        ) : (
          <Plot
            kind={spec.kind}
            bars={data.bars}
            total={data.total}
            showValues={spec.showValues}
            whole={spec.measure === 'count'}
          />
        )}
      </div>
      {spec.showLegend && !data.message ? (
        <div className="ch-legend">
          {data.bars.map((b, i) => (
            <span key={i}>
              <span className="ch-swatch" style={{ background: b.colour }} />
              {b.label} <b>{shortNumber(b.value)}</b>
            </span>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function ChartView() {
  const { bundle, items, config } = useChartInputs();
  const columns = useMemo(() => shownColumns(bundle?.columns ?? []), [bundle]);
  const ctx = useMemo<ChartContext>(
    () => ({
      columns,
      groups: bundle?.groups ?? [],
      people: bundle?.people ?? [],
      cell: (i, c) => st().cell(i, c),
    }),
    [columns, bundle],
  );
  const stored = useMemo(
    () =>
      (Array.isArray(config.charts) ? config.charts : [])
        .map(normaliseChart)
        .filter((c): c is ChartSpec => c !== null),
    [config],
  );
  if (!bundle) return null;
  const charts = stored.length > 0 ? stored : [defaultChart(columns)];
  const topLevel = items.filter((it) => !it.parent_id);
  const statusCol = columns.find((c) => c.type === 'status');

  const save = (list: ChartSpec[]) => void st().patchConfig({ charts: list });
  // Adding, duplicating or removing gives the built-in chart an id of its own.
  const reId = (list: ChartSpec[]) =>
    list.map((c) => (c.id === 'default' ? { ...c, id: newChartId() } : c));
  const patch = (id: string, p: Partial<ChartSpec>) =>
    save(charts.map((c) => (c.id === id ? normaliseChart({ ...c, ...p })! : c)));

  return (
    <section className="ch" data-view-module="ChartView">
      <div className="ch-fixed">
        <StatusCard col={statusCol} total={topLevel.length} items={topLevel} />
        <HoursCard columns={columns} items={topLevel} />
      </div>
      <div className="ch-head">
        <span className="ch-dim">
          {charts.length} chart{charts.length === 1 ? '' : 's'}
        </span>
        <button
          type="button"
          className="btn btn-primary"
          onClick={() => {
            const last = charts[charts.length - 1];
            const copy: ChartSpec = { ...last, id: newChartId() };
            delete copy.title;
            save(reId([...charts, copy]));
          }}
        >
          + Add chart
        </button>
      </div>
      <div className="ch-grid">
        {charts.map((spec, i) => (
          <ChartCard
            key={spec.id}
            spec={spec}
            ctx={ctx}
            items={items}
            columns={columns}
            canRemove={charts.length > 1}
            onChange={(p) => patch(spec.id, p)}
            onDuplicate={() =>
              save(
                reId([
                  ...charts.slice(0, i + 1),
                  { ...spec, id: newChartId() },
                  ...charts.slice(i + 1),
                ]),
              )
            }
            onRemove={() => save(reId(charts.filter((c) => c.id !== spec.id)))}
          />
        ))}
      </div>
    </section>
  );
}
