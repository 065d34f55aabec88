// The Gantt drawing: a fixed column of names beside one SVG chart, drawn only for the rows in
// view. A drag changes the dragged bar's attributes and its arrows in place and writes the store
// once, on release.
import { memo, useCallback, useMemo, useRef, useState, type PointerEvent } from 'react';
import type { Dependency, Group, Id } from '../../board/types';
import { Glyph, Icon } from '../../ui/Icon';
import { text_width } from '../../ui/textWidth';
import {
  BAR_H,
  BAR_TOP,
  CRITICAL_COLOUR,
  HEAD_H,
  LABEL_W,
  ROW_H,
  arrowEnds,
  arrowPath,
  arrowTurn,
  barLabel,
  barOf,
  dragDates,
  dragDays,
  durationDays,
  clearOfBadge,
  headerTicks,
  todayBadge,
  passThroughPath,
  rowWindow,
  spanVisible,
  xOf,
  type Range,
  type Row,
  type Zoom,
} from './geometry';

// The header's two rows: the badge and month names above, the day or week labels below.
const TICK_Y = 31;
/** A month label's font (as .tl-monthlabel draws it), measured to keep it clear of the badge;
 *  the width of a character where it cannot be measured. */
const MONTH_FONT = '600 11px system-ui, sans-serif';
const MONTH_CHAR_W = 7.5;

export interface RowExtras {
  firstNames: string;
  initials: string;
  progress: number | null;
}

export interface ChartProps {
  rows: Row[];
  range: Range;
  zoom: Zoom;
  deps: readonly Dependency[];
  groups: readonly Group[];
  critical: ReadonlySet<Id>;
  /** Items on the critical path the schedule computes. */
  computed: ReadonlySet<Id>;
  slack: ReadonlyMap<Id, number>;
  extras: (itemId: Id) => RowExtras;
  viewHeight: number;
  viewWidth: number;
  onMove(row: Row, from: number, to: number): void;
  onMark(row: Row, milestone: boolean): void;
}

interface Drag {
  row: Row;
  index: number;
  mode: 'move' | 'resize';
  startX: number;
  x: number;
  width: number;
  group: SVGGElement;
  arrows: { el: SVGPathElement; pred: boolean; succ: boolean; ends: ArrowData }[];
  days: number;
  label: { node: Text; text: string | null } | null;
}

interface ArrowData {
  dep: Dependency;
  pi: number;
  si: number;
}

const BLOCK = 8;
const X_BLOCK_PX = 480;
const BLOCK_PX = BLOCK * ROW_H;

// Dark text on light fills, white on dark ones (the critical red and deep group colours).
function onDark(colour: string | null): boolean {
  const m = /^#([0-9a-f]{6})$/i.exec(colour ?? '');
  if (!m) return false;
  const n = parseInt(m[1], 16);
  const lum = 0.299 * (n >> 16) + 0.587 * ((n >> 8) & 255) + 0.114 * (n & 255);
  return lum < 140;
}

const groupColour = (groups: readonly Group[], id: Id | null) =>
  groups.find((g) => g.id === id)?.color || null;

export const Chart = memo(function Chart(p: ChartProps) {
  const { rows, range, zoom } = p;
  const scrollRef = useRef<HTMLDivElement>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  // The scroll position in blocks of rows: a new state only when it changes block.
  const [block, setBlock] = useState(0);
  // The same sideways, for the header's labels (a day zoom has a label per day).
  const [xBlock, setXBlock] = useState(0);
  const drag = useRef<Drag | null>(null);
  const onScroll = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    setBlock(Math.floor(el.scrollTop / BLOCK_PX));
    setXBlock(Math.floor(el.scrollLeft / X_BLOCK_PX));
  }, []);
  const labelFrom = (xBlock - 1) * X_BLOCK_PX - LABEL_W;
  const labelTo = (xBlock + 2) * X_BLOCK_PX + p.viewWidth;
  const [lo, hi] = rowWindow(block * BLOCK_PX, p.viewHeight + BLOCK_PX, rows.length, BLOCK);

  const rowIndex = useMemo(() => {
    const m = new Map<Id, number>();
    rows.forEach((r, i) => m.set(r.item.id, i));
    return m;
  }, [rows]);

  const links = useMemo(() => {
    const out: ArrowData[] = [];
    for (const dep of p.deps) {
      const pi = rowIndex.get(dep.pred_id);
      const si = rowIndex.get(dep.succ_id);
      if (pi !== undefined && si !== undefined) out.push({ dep, pi, si });
    }
    return out;
  }, [p.deps, rowIndex]);

  const header = useMemo(() => headerTicks(range, zoom), [range, zoom]);
  const bodyH = rows.length * ROW_H;
  // The grid as a few paths rather than an element per line (a zoom redraws it whole), as long
  // as the rows drawn: shapes as tall as the whole chart make every scrolled frame paint more.
  const gridTop = lo * ROW_H;
  const gridBottom = hi * ROW_H;
  const lines = useMemo(() => {
    let minor = '';
    let major = '';
    let headMinor = '';
    let headMajor = '';
    for (const t of header.ticks) {
      const x = Math.round(t.x) + 0.5;
      if (t.major) {
        major += `M${x} ${gridTop}V${gridBottom}`;
        headMajor += `M${x} 0V${HEAD_H}`;
      } else {
        minor += `M${x} ${gridTop}V${gridBottom}`;
        headMinor += `M${x} 0V${HEAD_H}`;
      }
    }
    let weekends = '';
    for (const x of header.weekends) {
      weekends += `M${x} ${gridTop}h${range.z}V${gridBottom}h${-range.z}Z`;
    }
    return { minor, major, headMinor, headMajor, weekends };
  }, [header, gridTop, gridBottom, range.z]);
  const now = Date.now();
  const todayX = xOf(range, now);
  const todayIn = todayX >= 0 && todayX <= range.width;
  const badge = todayIn ? todayBadge(todayX, range.width) : null;

  const arrowD = (a: ArrowData, shiftPred = 0, shiftSucc = 0) =>
    arrowPath(arrowEnds(range, a.pi, rows[a.pi].tl, a.si, rows[a.si].tl, shiftPred, shiftSucc));

  // ---- drag

  const startDrag = (e: PointerEvent, row: Row, index: number, mode: 'move' | 'resize') => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const group = svgRef.current?.querySelector<SVGGElement>(`g[data-row="${index}"]`);
    if (!group) return;
    const bar = barOf(range, row.tl);
    const arrows: Drag['arrows'] = [];
    for (const el of svgRef.current!.querySelectorAll<SVGPathElement>('path[data-link]')) {
      const a = links[Number(el.dataset.link)];
      if (!a) continue;
      const pred = a.pi === index;
      const succ = a.si === index;
      if (pred || succ) arrows.push({ el, pred, succ, ends: a });
    }
    const node = group.querySelector('.tl-label-text')?.firstChild;
    drag.current = {
      label: node instanceof Text ? { node, text: node.nodeValue } : null,
      row,
      index,
      mode,
      startX: e.clientX,
      x: bar.x,
      width: bar.width,
      group,
      arrows,
      days: 0,
    };
    group.classList.add('dragging');
  };

  const onPointerMove = (e: PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const k = dragDays(e.clientX - d.startX, range.z);
    if (k === d.days) return;
    d.days = k;
    const shift = k * range.z;
    if (d.mode === 'move') {
      d.group.setAttribute('transform', `translate(${shift} 0)`);
    } else {
      const w = Math.max(0.6 * range.z, d.width + shift);
      d.group.querySelector('.tl-bar')?.setAttribute('width', String(w));
      d.group.querySelector('.tl-grip')?.setAttribute('x', String(d.x + w - 6));
      // The label's own text node is changed, and given back on release, so that the node
      // the renderer keeps stays the one in the drawing.
      if (d.label) d.label.node.nodeValue = `${Math.max(1, durationDays(d.row.tl) + k)}d`;
    }
    // Only the dragged bar's arrows are drawn again.
    for (const a of d.arrows) {
      const predShift = a.pred ? shift : 0;
      const succShift = a.succ && d.mode === 'move' ? shift : 0;
      a.el.setAttribute('d', arrowD(a.ends, predShift, succShift));
    }
  };

  const endDrag = (e: PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    const days = dragDays(e.clientX - d.startX, range.z);
    // The drawn bar goes back; the new dates come with the store's update.
    d.group.removeAttribute('transform');
    d.group.classList.remove('dragging');
    if (d.mode === 'resize') {
      d.group.querySelector('.tl-bar')?.setAttribute('width', String(d.width));
      d.group.querySelector('.tl-grip')?.setAttribute('x', String(d.x + d.width - 6));
      if (d.label) d.label.node.nodeValue = d.label.text;
    }
    for (const a of d.arrows) a.el.setAttribute('d', arrowD(a.ends));
    const next = dragDates(d.row.tl, d.mode, days);
    if (next) p.onMove(d.row, next.from, next.to);
  };

  // ---- drawing

  // Arrows with an end among the drawn rows are drawn one by one (a drag redraws its bar's);
  // the many that only pass through are one path of vertical lines.
  const visibleLinks: { a: ArrowData; i: number; crit: boolean }[] = [];
  const through: number[] = [];
  const throughCrit: number[] = [];
  links.forEach((a, i) => {
    if (!spanVisible(a.pi, a.si, lo, hi)) return;
    const onPath = (id: Id) => p.critical.has(id) || p.computed.has(id);
    const crit = onPath(a.dep.pred_id) && onPath(a.dep.succ_id);
    const inside = (a.pi >= lo && a.pi < hi) || (a.si >= lo && a.si < hi);
    if (inside) {
      visibleLinks.push({ a, i, crit });
      return;
    }
    const turn = arrowTurn(arrowEnds(range, a.pi, rows[a.pi].tl, a.si, rows[a.si].tl));
    (crit ? throughCrit : through).push(turn);
  });

  const bars = [];
  const names = [];
  for (let i = lo; i < hi; i++) {
    const row = rows[i];
    const { item, tl } = row;
    const top = i * ROW_H + BAR_TOP;
    const bar = barOf(range, tl);
    const crit = p.critical.has(item.id);
    const colour = groupColour(p.groups, item.group_id);
    const ex = p.extras(item.id);
    const label = barLabel(bar, tl, ex.firstNames, ex.initials, ex.progress);
    const slack = p.slack.get(item.id) ?? 0;
    const end = bar.x + bar.width;
    const mid = top + BAR_H / 2;
    const markColour = crit ? CRITICAL_COLOUR : 'var(--brand)';
    const tip =
      `${item.name} — drag to move, right-click to ${crit ? 'remove from' : 'mark as'}` +
      ` critical path, shift+right-click to ${tl.milestone ? 'unmark' : 'mark'} key milestone`;
    const fill = bar.point ? 'transparent' : crit ? 'url(#tl-crit)' : (colour ?? 'url(#tl-brand)');
    bars.push(
      <g
        key={item.id}
        data-row={i}
        data-item-id={item.id}
        className={`tl-item${bar.point ? ' point' : ''}`}
        onPointerDown={(e) => startDrag(e, row, i, 'move')}
        onContextMenu={(e) => {
          e.preventDefault();
          p.onMark(row, e.shiftKey);
        }}
      >
        <title>{tip}</title>
        {slack > 0 ? (
          <rect
            className="tl-slack"
            x={end}
            y={top + 6}
            width={slack * range.z}
            height={12}
            rx={3}
          />
        ) : null}
        <rect
          className={!bar.point && p.computed.has(item.id) ? 'tl-bar computed' : 'tl-bar'}
          x={bar.x}
          y={top}
          width={bar.width}
          height={BAR_H}
          rx={7}
          fill={fill}
        />
        {!bar.point && ex.progress !== null && ex.progress > 0 ? (
          <rect
            className="tl-progress"
            x={bar.x + 1.5}
            y={top + 1.5}
            width={((bar.width - 3) * ex.progress) / 100}
            height={BAR_H - 3}
            rx={5.5}
          />
        ) : null}
        {bar.point ? (
          <polygon
            className="tl-diamond"
            points={`${end - bar.width / 2},${mid - 13} ${end - bar.width / 2 + 9},${mid} ${end - bar.width / 2},${mid + 13} ${end - bar.width / 2 - 9},${mid}`}
            fill={markColour}
          />
        ) : null}
        {!bar.point && tl.milestone ? (
          <polygon
            className="tl-milestone"
            points={`${end},${mid - 8} ${end + 8},${mid} ${end},${mid + 8} ${end - 8},${mid}`}
            fill={markColour}
          >
            <title>{`${item.name} — key milestone`}</title>
          </polygon>
        ) : null}
        {bar.point ? (
          label.text ? (
            <text className="tl-label tl-out tl-initials" x={end + 13} y={mid + 4}>
              {label.text}
            </text>
          ) : null
        ) : label.inside ? (
          <>
            <text
              className={crit || onDark(colour) ? 'tl-label tl-in light' : 'tl-label tl-in'}
              x={bar.x + 8}
              y={mid + 4}
            >
              <tspan className="tl-label-text">{label.text}</tspan>
            </text>
            {label.initialsOutside ? (
              <text className="tl-initials tl-out small" x={end + label.outsideGap} y={mid + 3.5}>
                {label.initialsOutside}
              </text>
            ) : null}
          </>
        ) : (
          <text className="tl-label tl-out" x={end + label.outsideGap} y={mid + 4}>
            <title>{item.name}</title>
            <tspan className="tl-label-text">{label.text}</tspan>
          </text>
        )}
        {!bar.point ? (
          <rect
            className="tl-grip"
            x={end - 6}
            y={top}
            width={6}
            height={BAR_H}
            onPointerDown={(e) => startDrag(e, row, i, 'resize')}
          />
        ) : null}
      </g>,
    );
    names.push(
      <div
        key={item.id}
        className={`tl-name${item.parent_id ? ' sub' : ''}`}
        style={{ top: i * ROW_H }}
        data-item-id={item.id}
      >
        <span className="tl-dot" style={{ background: colour ?? 'var(--brand)' }} />
        {item.parent_id ? (
          <span className="tl-sub">
            <Glyph of="↳" size={12} />
          </span>
        ) : null}
        {crit ? (
          <span className="tl-star" title="On the critical path">
            <Icon name="star" size={12} filled />
          </span>
        ) : null}
        <span className="tl-name-text">{item.name}</span>
      </div>,
    );
  }

  let rowLines = '';
  for (let i = lo; i < hi; i++) rowLines += `M0 ${(i + 1) * ROW_H - 0.5}H${range.width}`;

  return (
    <div
      className="tl-scroll"
      ref={scrollRef}
      onScroll={onScroll}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerLeave={endDrag}
    >
      <div className="tl-inner" style={{ width: LABEL_W + range.width }}>
        <div className="tl-head" style={{ height: HEAD_H }}>
          <div className="tl-corner">Item</div>
          <svg className="tl-header" width={range.width} height={HEAD_H}>
            {header.band ? <rect className="tl-band" width={range.width} height={HEAD_H} /> : null}
            <path className="tl-tick" d={lines.headMinor} />
            <path className="tl-tick major" d={lines.headMajor} />
            {header.ticks.map((t, i) =>
              t.x < labelFrom || t.x > labelTo ? null : (
                <text
                  key={i}
                  className={t.major ? 'tl-ticklabel major' : 'tl-ticklabel'}
                  x={t.x + 6}
                  y={TICK_Y}
                >
                  {t.label}
                </text>
              ),
            )}
            {header.months.map((m, i) =>
              m.x < labelFrom || m.x > labelTo ? null : (
                <text
                  key={`m${i}`}
                  className="tl-monthlabel"
                  x={clearOfBadge(m.x + 6, text_width(m.label, MONTH_FONT, MONTH_CHAR_W), badge)}
                  y={12.5}
                >
                  {m.label}
                </text>
              ),
            )}
            {badge ? (
              <g className="tl-today-badge">
                <rect x={badge.x} y={2} width={badge.width} height={14} rx={7} />
                <text x={badge.x + badge.width / 2} y={12.5}>
                  Today
                </text>
              </g>
            ) : null}
            <line
              className="tl-headline"
              x1={0}
              x2={range.width}
              y1={HEAD_H - 0.5}
              y2={HEAD_H - 0.5}
            />
          </svg>
        </div>
        <div className="tl-body" style={{ height: bodyH }}>
          <div className="tl-names" style={{ height: bodyH }}>
            {names}
          </div>
          <svg className="tl-chart" ref={svgRef} width={range.width} height={bodyH}>
            <defs>
              <linearGradient id="tl-crit" x1="0" y1="0" x2="0" y2="1">
                <stop offset="0" stopColor="#B23A48" />
                <stop offset="1" stopColor="#A32E3C" />
              </linearGradient>
              <linearGradient id="tl-brand" x1="0" y1="0" x2="1" y2="0">
                <stop offset="0" style={{ stopColor: 'var(--brand)' }} />
                <stop offset="1" style={{ stopColor: 'var(--brand-2)' }} />
              </linearGradient>
            </defs>
            <path className="tl-weekend" d={lines.weekends} />
            <path className="tl-grid" d={lines.minor} />
            <path className="tl-grid major" d={lines.major} />
            <path className="tl-rowline" d={rowLines} />
            {through.length ? (
              <path className="tl-arrow" d={passThroughPath(through, lo, hi)} />
            ) : null}
            {throughCrit.length ? (
              <path className="tl-arrow crit" d={passThroughPath(throughCrit, lo, hi)} />
            ) : null}
            {visibleLinks.map(({ a, i, crit }) => (
              <path
                key={a.dep.id}
                data-link={i}
                className={crit ? 'tl-arrow crit' : 'tl-arrow'}
                d={arrowD(a)}
              />
            ))}
            {bars}
            {todayIn ? (
              <line className="tl-today" x1={todayX} x2={todayX} y1={gridTop} y2={gridBottom} />
            ) : null}
          </svg>
        </div>
      </div>
    </div>
  );
});
