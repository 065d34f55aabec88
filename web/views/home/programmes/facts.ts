// What the programme pages read of the home statistics: one project's figures in the shape of
// `ProjectFacts`, with the items marked as milestones on the board's first timeline.
import type { BoardBundle, Id } from '../../../board/types';
import type { ItemRef, ProjectStats } from '../stats';
import type { DatedItem, ProjectFacts } from './figures';

/** Items whose cell in the board's first timeline column carries the milestone mark. */
export function markedMilestones(bundle: BoardBundle): Set<Id> {
  const col = bundle.columns.find((c) => c.type === 'timeline');
  const out = new Set<Id>();
  if (!col) return out;
  // Only the one column is read: indexing every cell of every board cost more than the
  // statistics themselves.
  const values = new Map<Id, unknown>();
  for (const c of bundle.cells ?? []) if (c.column_id === col.id) values.set(c.item_id, c.value);
  for (const it of bundle.items) {
    const v = values.get(it.id);
    if (typeof v === 'object' && v !== null && (v as Record<string, unknown>).milestone)
      out.add(it.id);
  }
  return out;
}

export function factsOf(s: ProjectStats, marked: ReadonlySet<Id> = new Set()): ProjectFacts {
  const dated = (r: ItemRef): DatedItem => ({
    id: r.item.id,
    name: r.item.name,
    t: r.at,
    done: s.doneIds.has(r.item.id),
    marked: marked.has(r.item.id),
  });
  return {
    board: { id: s.board.id, name: s.board.name, icon: s.board.icon, color: s.board.color },
    total: s.total,
    pct: s.pct,
    overdue: s.overdue.map(dated),
    dueSoon: s.dueSoon.map(dated),
    dated: s.dated.map(dated),
    nextDue: s.nextDue,
    nextItem: s.nextItem ? { id: s.nextItem.id, name: s.nextItem.name } : null,
    people: Object.entries(s.perPerson),
    numTotals: s.numTotals.map((t) => ({ title: t.title, sum: t.sum })),
    pStart: s.pStart,
    pFinish: s.pFinish,
  };
}
