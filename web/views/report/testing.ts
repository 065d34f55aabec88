// A small board for the report's tests: two workstreams (their array order is not their
// position order), a status column, a timeline column and a hidden text column.
import { boardRecord, column, emptyBundle, group, item } from '../../board/testing/fakeApi';
import type { BoardBundle, Cell } from '../../board/types';
import type { RaidEntry } from '../raid/logic';
import type { ReportData } from './gather';

export const NOW = Date.UTC(2026, 2, 15, 14, 30);
export const day = (d: number) => Date.UTC(2026, 2, d);

export const STATUS_LABELS = [
  { id: 0, text: 'Working on it', color: '#E08A2E' },
  { id: 1, text: 'Done', color: '#2F8F4E' },
  { id: 2, text: 'Stuck', color: '#D9534F' },
  { id: 3, text: 'In review', color: '#5B54C9' },
];

type Row = [
  id: string,
  group: string,
  pos: number,
  status: number | null,
  from?: number,
  to?: number,
];

export function fixtureBundle(rows: Row[], opts: { timeline?: boolean } = {}): BoardBundle {
  const b = emptyBundle(boardRecord('b1', 'Alpha'));
  b.groups = [group('g2', 2, { title: 'Build' }), group('g1', 1, { title: 'Plan' })];
  b.columns = [
    column('status', 'status', 1, { title: 'Status', settings: { labels: STATUS_LABELS } }),
    column('notes', 'text', 3, { title: 'Notes', hidden: 1 }),
  ];
  if (opts.timeline !== false) b.columns.push(column('tl', 'timeline', 2, { title: 'Timeline' }));
  const cells: Cell[] = [];
  for (const [id, g, pos, status, from, to] of rows) {
    b.items.push(item(id, g, pos, { name: id }));
    if (status !== null) cells.push({ item_id: id, column_id: 'status', value: { id: status } });
    if (from !== undefined)
      cells.push({ item_id: id, column_id: 'tl', value: { from, to: to ?? from } });
  }
  b.cells = cells;
  return b;
}

export function fixtureData(bundle: BoardBundle, extra: Partial<ReportData> = {}): ReportData {
  return { bundle, audit: [], variance: null, raid: [], cost: null, updates: [], ...extra };
}

/** An open risk of the least weight, unless told otherwise. */
export const raidEntry = (id: string, extra: Partial<RaidEntry> = {}): RaidEntry => ({
  id,
  kind: 'risk',
  title: 'R',
  description: '',
  owner: '',
  impact: 1,
  likelihood: 1,
  status: 'open',
  mitigation: '',
  due: null,
  ...extra,
});
