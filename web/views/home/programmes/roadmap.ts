// Roadmap geometry: a month axis over the projects' windows and each project's bar, fill and
// milestone diamonds as percentages of it. No UI.
import type { Id } from '../../../board/types';
import { MILESTONE_WORDS, type ProjectFacts } from './figures';

export interface RoadmapBar {
  id: Id;
  name: string;
  color: string;
  left: number;
  width: number;
  pct: number;
  diamonds: { id: Id; name: string; at: number; t: number; reached: boolean }[];
}

export interface Roadmap {
  start: number;
  end: number;
  months: { t: number; at: number; label: string }[];
  bars: RoadmapBar[];
  /** Today's place on the axis, when it lies on it. */
  today: number | null;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

function monthStart(t: number, add = 0): number {
  const d = new Date(t);
  return new Date(d.getFullYear(), d.getMonth() + add, 1).getTime();
}

/** Null when no project has both a start and a finish. */
export function roadmap(projects: readonly ProjectFacts[], now: number): Roadmap | null {
  const shown = projects.filter(
    (s): s is ProjectFacts & { pStart: number; pFinish: number } =>
      s.pStart !== null && s.pFinish !== null,
  );
  if (shown.length === 0) return null;
  const start = monthStart(Math.min(...shown.map((s) => s.pStart)));
  const end = monthStart(Math.max(...shown.map((s) => s.pFinish)), 1);
  const span = end - start;
  const at = (t: number) => ((t - start) / span) * 100;
  const months: Roadmap['months'] = [];
  for (let t = start; t < end; t = monthStart(t, 1)) {
    const d = new Date(t);
    const label =
      d.getMonth() === 0 || t === start
        ? `${MONTHS[d.getMonth()]} ${d.getFullYear()}`
        : MONTHS[d.getMonth()];
    months.push({ t, at: at(t), label });
  }
  const bars = shown.map((s) => ({
    id: s.board.id,
    name: s.board.name,
    color: s.board.color,
    left: at(s.pStart),
    width: Math.max(1, at(s.pFinish) - at(s.pStart)),
    pct: Math.max(0, Math.min(100, s.pct)),
    diamonds: s.dated
      .filter((d) => MILESTONE_WORDS.test(d.name))
      .map((d) => ({ id: d.id, name: d.name, at: at(d.t), t: d.t, reached: d.done || d.t < now })),
  }));
  return { start, end, months, bars, today: now >= start && now <= end ? at(now) : null };
}
