// The widget list of the shareable page: catalogue, defaults and the edits the view makes.
import type { Column, Id } from '../../board/types';

export type WidgetKind =
  | 'kpi'
  | 'battery'
  | 'priority'
  | 'workload'
  | 'groups'
  | 'upcoming'
  | 'blocked'
  | 'text'
  | 'table';

export interface ShareWidget {
  id: string;
  kind: WidgetKind | (string & {});
  metric?: string;
  span: number;
  title?: string;
  groupId?: Id | null;
  hidden?: Id[];
  limit?: number | null;
  body?: string;
}

export interface CatalogueEntry {
  kind: WidgetKind;
  metric?: string;
  label: string;
  hint: string;
  span: number;
}

export const CATALOGUE: readonly CatalogueEntry[] = [
  {
    kind: 'kpi',
    metric: 'completion',
    label: 'Completion %',
    hint: 'Percentage of items done',
    span: 1,
  },
  {
    kind: 'kpi',
    metric: 'total',
    label: 'Total items',
    hint: 'Every item on the project',
    span: 1,
  },
  { kind: 'kpi', metric: 'done', label: 'Items done', hint: 'Completed item count', span: 1 },
  { kind: 'kpi', metric: 'open', label: 'Items open', hint: 'Not yet complete', span: 1 },
  { kind: 'kpi', metric: 'overdue', label: 'Overdue', hint: 'Past due and not complete', span: 1 },
  {
    kind: 'kpi',
    metric: 'finish',
    label: 'Days to finish',
    hint: 'Latest timeline end date',
    span: 1,
  },
  { kind: 'battery', label: 'Status battery', hint: 'Every status as one bar', span: 2 },
  { kind: 'priority', label: 'Priority split', hint: 'Open items at each priority', span: 1 },
  { kind: 'workload', label: 'Workload', hint: 'Open items per person', span: 1 },
  { kind: 'groups', label: 'Items per section', hint: 'How work is distributed', span: 1 },
  { kind: 'upcoming', label: 'Due in 7 days', hint: 'What lands this week', span: 1 },
  { kind: 'blocked', label: 'Blocked & stuck', hint: 'Anything held, stuck or waiting', span: 1 },
  { kind: 'text', label: 'Text note', hint: 'A heading or message for readers', span: 2 },
  { kind: 'table', label: 'Table', hint: 'A section, with columns you choose', span: 4 },
];

export const TEXT_BODY = 'Double-click Configure to write your message.';

export function newWidgetId(random: () => number = Math.random): string {
  return 'w' + random().toString(36).slice(2, 9);
}

export function widgetFrom(entry: CatalogueEntry, id: string): ShareWidget {
  const w: ShareWidget = {
    id,
    kind: entry.kind,
    span: entry.span,
    title: entry.label,
    groupId: null,
    hidden: [],
    limit: null,
  };
  if (entry.metric) w.metric = entry.metric;
  if (entry.kind === 'text') w.body = TEXT_BODY;
  return w;
}

function itemsTable(id: string, hidden: Id[]): ShareWidget {
  return { id, kind: 'table', span: 4, title: 'Items', groupId: null, limit: null, hidden };
}

const CLIENT_COLUMNS = /person|people|owner|status|timeline/i;

/** The first table: every column hidden but those naming people, status or timeline. */
export function defaultWidgets(columns: readonly Column[], id: string): ShareWidget[] {
  const hidden = columns
    .filter((c) => !CLIENT_COLUMNS.test(c.type) && !CLIENT_COLUMNS.test(c.title))
    .map((c) => c.id);
  return [itemsTable(id, hidden)];
}

/** The stored list, or null when the config has none at all. */
export function readWidgets(config: Record<string, unknown>): ShareWidget[] | null {
  if (!Object.hasOwn(config, 'widgets')) return null;
  const raw = config.widgets;
  if (!Array.isArray(raw)) return [];
  return raw.filter(
    (w): w is ShareWidget =>
      typeof w === 'object' && w !== null && typeof (w as ShareWidget).id === 'string',
  );
}

/** Whether a column is ticked under "Columns clients see". */
export function clientSees(widgets: readonly ShareWidget[], colId: Id): boolean {
  return widgets.some((w) => w.kind === 'table' && !(w.hidden ?? []).includes(colId));
}

/** The list after ticking or clearing a column under "Columns clients see". */
export function toggleClientColumn(
  widgets: readonly ShareWidget[],
  columns: readonly Column[],
  colId: Id,
  show: boolean,
  id: string,
): ShareWidget[] {
  if (!widgets.some((w) => w.kind === 'table')) {
    return [
      ...widgets,
      itemsTable(
        id,
        columns.filter((c) => c.id !== colId).map((c) => c.id),
      ),
    ];
  }
  return widgets.map((w) => {
    if (w.kind !== 'table') return w;
    const hidden = (w.hidden ?? []).filter((x) => x !== colId);
    return { ...w, hidden: show ? hidden : [...hidden, colId] };
  });
}

/** Takes the dragged card out and puts it where the target card was before the move. */
export function moveWidget(
  widgets: readonly ShareWidget[],
  dragId: string,
  targetId: string,
): ShareWidget[] {
  const from = widgets.findIndex((w) => w.id === dragId);
  const to = widgets.findIndex((w) => w.id === targetId);
  if (from < 0 || to < 0 || from === to) return [...widgets];
  const next = [...widgets];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

export function patchWidget(
  widgets: readonly ShareWidget[],
  id: string,
  patch: Partial<ShareWidget>,
): ShareWidget[] {
  return widgets.map((w) => (w.id === id ? { ...w, ...patch } : w));
}
