// The seven plot kinds, drawn as SVG in a 680-unit-wide box. Labels are SVG text nodes.
import type { Bar, ChartKind } from './buckets';
import { shortNumber } from './buckets';
import { contrastText } from '../../registry/cellLogic';
import { axisScale, type AxisScale } from './axis';

const W = 680;
/** Running totals before each entry. */
function cumulative(parts: number[]): number[] {
  const out: number[] = [];
  let run = 0;
  for (const p of parts) {
    out.push(run);
    run += p;
  }
  return out;
}

const cut = (s: string, n: number) => (s.length > n ? `${s.slice(0, n - 1)}…` : s);

function Axis({
  scale,
  x0,
  x1,
  top,
  h,
}: {
  scale: AxisScale;
  x0: number;
  x1: number;
  top: number;
  h: number;
}) {
  return (
    <g className="ch-axis">
      {scale.ticks.map((v) => {
        const y = top + h - (v / scale.top) * h;
        return (
          <g key={v}>
            <line x1={x0} x2={x1} y1={y} y2={y} />
            <text x={x0 - 6} y={y + 4} textAnchor="end">
              {shortNumber(v)}
            </text>
          </g>
        );
      })}
    </g>
  );
}

type Drawn = { bars: Bar[]; showValues: boolean; whole: boolean };

function Column({ bars, showValues, whole }: Drawn) {
  const top = 24;
  const h = 246;
  const x0 = 48;
  const slot = (W - x0 - 8) / bars.length;
  const bw = Math.max(6, Math.min(58, slot * 0.7));
  const scale = axisScale(Math.max(...bars.map((b) => b.value), 0), whole);
  const max = scale.top;
  return (
    <svg viewBox={`0 0 ${W} ${top + h + 40}`} className="ch-svg" role="img">
      <Axis scale={scale} x0={x0} x1={W - 8} top={top} h={h} />
      {bars.map((b, i) => {
        const bh = (Math.max(0, b.value) / max) * h;
        const cx = x0 + slot * i + slot / 2;
        return (
          <g key={i} className="ch-bar" data-label={b.label} data-value={b.value}>
            <title>{`${b.label}: ${shortNumber(b.value)}`}</title>
            <rect x={cx - bw / 2} y={top + h - bh} width={bw} height={bh} rx={3} fill={b.colour} />
            {showValues ? (
              <text x={cx} y={top + h - bh - 5} textAnchor="middle" className="ch-value">
                {shortNumber(b.value)}
              </text>
            ) : null}
            <text x={cx} y={top + h + 16} textAnchor="middle" className="ch-label">
              {cut(b.label, Math.max(4, Math.floor(slot / 7)))}
            </text>
          </g>
        );
      })}
    </svg>
  );
}

function Bars({ bars, showValues }: { bars: Bar[]; showValues: boolean }) {
  const rowH = Math.max(22, Math.min(46, 300 / bars.length));
  const x0 = 160;
  const max = Math.max(...bars.map((b) => b.value), 0) || 1;
  return (
    <svg viewBox={`0 0 ${W} ${bars.length * rowH + 8}`} className="ch-svg" role="img">
      {bars.map((b, i) => {
        const len = (Math.max(0, b.value) / max) * 480;
        const y = 4 + i * rowH;
        return (
          <g key={i} className="ch-bar" data-label={b.label} data-value={b.value}>
            <title>{`${b.label}: ${shortNumber(b.value)}`}</title>
            <text x={x0 - 8} y={y + rowH / 2 + 4} textAnchor="end" className="ch-label">
              {cut(b.label, 22)}
            </text>
            <rect
              x={x0}
              y={y + rowH * 0.15}
              width={len}
              height={rowH * 0.7}
              rx={3}
              fill={b.colour}
            />
            {showValues ? (
              <text x={x0 + len + 6} y={y + rowH / 2 + 4} className="ch-value">
                {shortNumber(b.value)}
              </text>
            ) : null}
          </g>
        );
      })}
    </svg>
  );
}

function Pie({
  bars,
  donut,
  showValues,
  total,
}: {
  bars: Bar[];
  donut: boolean;
  showValues: boolean;
  total: number;
}) {
  const cx = W / 2;
  const cy = 130;
  const r = 112;
  const sum = bars.reduce((a, b) => a + Math.max(0, b.value), 0);
  const starts = cumulative(bars.map((b) => (sum > 0 ? Math.max(0, b.value) / sum : 0)));
  return (
    <svg viewBox={`0 0 ${W} 260`} className="ch-svg" role="img">
      {sum === 0 ? <circle cx={cx} cy={cy} r={r} className="ch-empty-ring" /> : null}
      {bars.map((b, i) => {
        const share = sum > 0 ? Math.max(0, b.value) / sum : 0;
        const a0 = -Math.PI / 2 + starts[i] * Math.PI * 2;
        const a1 = a0 + share * Math.PI * 2;
        if (share === 0) return null;
        const mid = (a0 + a1) / 2;
        const large = a1 - a0 > Math.PI ? 1 : 0;
        const p = (a: number, rr: number) => `${cx + rr * Math.cos(a)} ${cy + rr * Math.sin(a)}`;
        const d =
          share >= 0.9999
            ? `M ${cx - r} ${cy} a ${r} ${r} 0 1 0 ${2 * r} 0 a ${r} ${r} 0 1 0 ${-2 * r} 0`
            : `M ${cx} ${cy} L ${p(a0, r)} A ${r} ${r} 0 ${large} 1 ${p(a1, r)} Z`;
        const lr = donut ? 87 : 70;
        return (
          <g key={i} className="ch-bar" data-label={b.label} data-value={b.value}>
            <title>{`${b.label}: ${shortNumber(b.value)}`}</title>
            <path d={d} fill={b.colour} />
            {showValues && share >= 0.06 ? (
              <text
                x={cx + lr * Math.cos(mid)}
                y={cy + lr * Math.sin(mid) + 4}
                textAnchor="middle"
                className="ch-on-colour"
                style={{ fill: contrastText(b.colour) }}
              >
                {Math.round(share * 100)}%
              </text>
            ) : null}
          </g>
        );
      })}
      {donut ? (
        <>
          <circle cx={cx} cy={cy} r={62} className="ch-hole" />
          <text x={cx} y={cy + 2} textAnchor="middle" className="ch-total">
            {shortNumber(total)}
          </text>
          <text x={cx} y={cy + 20} textAnchor="middle" className="ch-label">
            total
          </text>
        </>
      ) : null}
    </svg>
  );
}

function Stacked({ bars }: { bars: Bar[] }) {
  const x0 = (W - 612) / 2;
  const sum = bars.reduce((a, b) => a + Math.max(0, b.value), 0) || 1;
  const widths = bars.map((b) => (Math.max(0, b.value) / sum) * 612);
  const starts = cumulative(widths);
  return (
    <svg viewBox={`0 0 ${W} 110`} className="ch-svg" role="img">
      {bars.map((b, i) => {
        const w = widths[i];
        const at = x0 + starts[i];
        return (
          <g key={i} className="ch-bar" data-label={b.label} data-value={b.value}>
            <title>{`${b.label}: ${shortNumber(b.value)}`}</title>
            <rect x={at} y={20} width={w} height={44} fill={b.colour} />
            {w > 40 ? (
              <text
                x={at + w / 2}
                y={47}
                textAnchor="middle"
                className="ch-on-colour"
                style={{ fill: contrastText(b.colour) }}
              >
                {Math.round((Math.max(0, b.value) / sum) * 100)}%
              </text>
            ) : null}
            {w > 56 ? (
              <text x={at + w / 2} y={82} textAnchor="middle" className="ch-label">
                {cut(b.label, Math.floor(w / 7))}
              </text>
            ) : null}
          </g>
        );
      })}
    </svg>
  );
}

function Line({ bars, area, showValues, whole }: Drawn & { area: boolean }) {
  const top = 24;
  const h = 246;
  const x0 = 48;
  const x1 = W - 16;
  const scale = axisScale(Math.max(...bars.map((b) => b.value), 0), whole);
  const max = scale.top;
  const step = bars.length > 1 ? (x1 - x0 - 20) / (bars.length - 1) : 0;
  const pts = bars.map((b, i) => ({
    x: x0 + 10 + step * i + (bars.length > 1 ? 0 : (x1 - x0 - 20) / 2),
    y: top + h - (Math.max(0, b.value) / max) * h,
  }));
  const path = pts.map((p, i) => `${i ? 'L' : 'M'} ${p.x} ${p.y}`).join(' ');
  const every = Math.max(1, Math.ceil(bars.length / 12));
  return (
    <svg viewBox={`0 0 ${W} ${top + h + 40}`} className="ch-svg" role="img">
      <Axis scale={scale} x0={x0} x1={x1} top={top} h={h} />
      {area && pts.length > 0 ? (
        <path
          d={`${path} L ${pts[pts.length - 1].x} ${top + h} L ${pts[0].x} ${top + h} Z`}
          className="ch-area"
        />
      ) : null}
      <path d={path} className="ch-line" />
      {bars.map((b, i) => (
        <g key={i} className="ch-bar" data-label={b.label} data-value={b.value}>
          <title>{`${b.label}: ${shortNumber(b.value)}`}</title>
          <circle cx={pts[i].x} cy={pts[i].y} r={4} fill={b.colour} />
          {showValues ? (
            <text x={pts[i].x} y={pts[i].y - 8} textAnchor="middle" className="ch-value">
              {shortNumber(b.value)}
            </text>
          ) : null}
          {i % every === 0 ? (
            <text x={pts[i].x} y={top + h + 16} textAnchor="middle" className="ch-label">
              {cut(b.label, 10)}
            </text>
          ) : null}
        </g>
      ))}
    </svg>
  );
}

/** `whole`: the values are counts, so the axis ticks at whole numbers. */
export function Plot(props: {
  kind: ChartKind;
  bars: Bar[];
  total: number;
  showValues: boolean;
  whole: boolean;
}) {
  const { kind, bars, showValues, total, whole } = props;
  switch (kind) {
    case 'bar':
      return <Bars bars={bars} showValues={showValues} />;
    case 'pie':
    case 'donut':
      return <Pie bars={bars} donut={kind === 'donut'} showValues={showValues} total={total} />;
    case 'stacked':
      return <Stacked bars={bars} />;
    case 'line':
    case 'area':
      return <Line bars={bars} area={kind === 'area'} showValues={showValues} whole={whole} />;
    default:
      return <Column bars={bars} showValues={showValues} whole={whole} />;
  }
}
