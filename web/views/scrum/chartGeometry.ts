// Geometry of the scrum charts: where each day and figure sits in an SVG box. No drawing here.
import { SHORT_MONTH_NAMES } from '../../board/months';
import type { BurndownPoint } from '../../scrum/sprints';

export interface Frame {
  width: number;
  height: number;
  left: number;
  right: number;
  top: number;
  bottom: number;
}

const r1 = (v: number) => Math.round(v * 10) / 10;

export interface BurndownShape {
  x(i: number): number;
  y(v: number): number;
  /** Width of one day's band. */
  band: number;
  ideal: string;
  /** The actual remaining as steps: across to the next day, then down or up to its figure. */
  actual: string;
  /** Indexes of the days that carry a date label. */
  labels: number[];
}

export function burndownShape(points: BurndownPoint[], max: number, f: Frame): BurndownShape {
  const n = points.length;
  const w = f.width - f.left - f.right;
  const h = f.height - f.top - f.bottom;
  const top = max > 0 ? max : 1;
  const x = (i: number) => r1(f.left + (n > 1 ? (i * w) / (n - 1) : w / 2));
  const y = (v: number) => r1(f.top + h * (1 - Math.max(0, Math.min(top, v)) / top));
  const ideal = points.map((p, i) => `${i ? 'L' : 'M'}${x(i)},${y(p.ideal)}`).join(' ');
  let actual = '';
  points.forEach((p, i) => {
    if (p.actual === null) return;
    actual += actual ? ` H${x(i)} V${y(p.actual)}` : `M${x(i)},${y(p.actual)}`;
  });
  const every = Math.max(1, Math.ceil(n / 7));
  const labels = points.map((_, i) => i).filter((i) => i === 0 || i === n - 1 || i % every === 0);
  return { x, y, band: n > 1 ? r1(w / (n - 1)) : w, ideal, actual, labels };
}

/** "5 Jan" for an ISO day. */
export function dayLabel(iso: string): string {
  const [, m, d] = iso.split('-').map(Number);
  return `${d} ${SHORT_MONTH_NAMES[(m || 1) - 1]}`;
}

/** "5 Jan 2026" for a time, in local time. */
export function dateLabel(t: number): string {
  const d = new Date(t);
  return `${d.getDate()} ${SHORT_MONTH_NAMES[d.getMonth()]} ${d.getFullYear()}`;
}
