// The dashboard's figures: the fixed top section over all live top-level items, and the extra
// cards over the view's filtered items. No UI.
import { finishingLabelId, trackingLabels } from '../../board/completion';
import { displayValue } from '../../board/cells';
import type { BoardBundle, Column, Id, Item, Person } from '../../board/types';
import { DAY_MS } from '../../board/types';
import { hoursColumn, personIdsOf } from '../chart/cards';
import { initials } from '../../board/initials';

type Reader = (itemId: Id, columnId: Id) => unknown;
type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

const num = (v: unknown): number | null => {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '' && Number.isFinite(Number(v))) return Number(v);
  return null;
};

export function startOfToday(now: number): number {
  const d = new Date(now);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

export { initials };

interface LabelInfo {
  id: number;
  text: string;
  colour: string;
}

function labelsOf(col: Column | undefined): LabelInfo[] {
  if (!col) return [];
  const raw = col.settings?.['labels'];
  const list = Array.isArray(raw) ? raw : [];
  return trackingLabels(col).map((l, i) => {
    const c = isObj(list[i]) ? (list[i] as Obj).color : undefined;
    return { ...l, colour: typeof c === 'string' ? c : '#64748b' };
  });
}

const statusId = (v: unknown): number | null => (isObj(v) ? num(v.id) : num(v));

export interface Slice {
  label: string;
  colour: string;
  count: number;
}

export interface PersonLoad {
  id: string;
  name: string;
  colour: string;
  initials: string;
  hours: number;
}

export interface NextItem {
  id: Id;
  name: string;
  status: string;
  statusColour: string;
  end: number;
  late: boolean;
}

export interface TopSection {
  items: number;
  complete: number;
  overdue: number;
  hoursLeft: number;
  hasHours: boolean;
  mix: Slice[];
  byPerson: PersonLoad[];
  next: NextItem[];
}

const byPos = (cols: readonly Column[]) => [...cols].sort((a, b) => a.pos - b.pos);

export function topSection(bundle: BoardBundle, cell: Reader, now: number): TopSection {
  const cols = byPos(bundle.columns);
  const first = (t: string) => cols.find((c) => c.type === t);
  const status = first('status');
  const timeline = first('timeline');
  const date = first('date');
  const people = first('people');
  const hoursCol = hoursColumn(cols);
  const labels = labelsOf(status);
  const doneId = status ? finishingLabelId(status) : undefined;
  const items = bundle.items.filter((it) => !it.deleted_at && !it.parent_id);
  const today = startOfToday(now);

  const rows = items.map((it) => {
    const sid = status ? statusId(cell(it.id, status.id)) : null;
    let end = 0;
    if (timeline) end = num((cell(it.id, timeline.id) as Obj | null)?.to) ?? 0;
    if (!end && date) {
      const v = cell(it.id, date.id);
      end = (isObj(v) ? num(v.date) : num(v)) ?? 0;
    }
    const owners = people ? personIdsOf(cell(it.id, people.id)) : [];
    const hours = hoursCol ? (num(cell(it.id, hoursCol.id)) ?? 0) : 0;
    return { it, sid, done: doneId !== undefined && sid === doneId, end, owners, hours };
  });

  const done = rows.filter((r) => r.done).length;
  const perLabel = new Map<number, number>();
  for (const r of rows) if (r.sid !== null) perLabel.set(r.sid, (perLabel.get(r.sid) ?? 0) + 1);
  const mix: Slice[] = [];
  for (const l of labels) {
    const count = perLabel.get(l.id) ?? 0;
    if (count > 0) mix.push({ label: l.text, colour: l.colour, count });
  }
  let none = rows.length;
  for (const id of new Set(labels.map((l) => l.id))) none -= perLabel.get(id) ?? 0;
  if (none > 0) mix.push({ label: 'No status', colour: '#475569', count: none });

  const loads = new Map<string, number>();
  for (const r of rows) {
    if (r.owners.length === 0 || r.hours === 0) continue;
    const share = r.hours / r.owners.length;
    for (const o of r.owners) loads.set(o, (loads.get(o) ?? 0) + share);
  }
  const byPerson = [...loads.entries()]
    .map(([id, hours]) => {
      const p = bundle.people.find((x) => x.id === id);
      const name = p?.name ?? 'Unknown';
      return { id, name, colour: p?.color || '#64748b', initials: initials(name), hours };
    })
    .sort((a, b) => b.hours - a.hours);

  const labelOf = (sid: number | null) => labels.find((l) => l.id === sid);
  const next = rows
    .filter((r) => !r.done)
    .sort((a, b) => (a.end || Infinity) - (b.end || Infinity))
    .slice(0, 6)
    .map((r) => ({
      id: r.it.id,
      name: r.it.name,
      status: labelOf(r.sid)?.text ?? '',
      statusColour: labelOf(r.sid)?.colour ?? '#64748b',
      end: r.end,
      late: r.end > 0 && r.end < today,
    }));

  return {
    items: rows.length,
    complete: Math.round((100 * done) / Math.max(1, rows.length)),
    overdue: rows.filter((r) => !r.done && r.end > 0 && r.end < today).length,
    hoursLeft: Math.round(rows.filter((r) => !r.done).reduce((a, r) => a + r.hours, 0)),
    hasHours: hoursCol !== undefined,
    mix,
    byPerson,
    next,
  };
}

// ---- extra cards

export const CARDS: [key: string, label: string, hint: string, shown: boolean][] = [
  ['completion', 'Completion', 'Percentage of items done', true],
  ['battery', 'Status battery', 'Every status as one bar', true],
  ['overdue', 'Overdue', 'Past due and not complete', true],
  ['cost', 'Forecast cost', 'Currency formula total', true],
  ['finish', 'Days to finish', 'Latest timeline end date', true],
  ['automations', 'Automations', 'Active recipes and run count', true],
  ['summary', 'Board summary', 'Groups, columns, dependencies, people', true],
  ['priority', 'Priority split', 'Open items at each priority', true],
  ['workload', 'Workload', 'Open items per person', true],
  ['groups', 'Items per group', 'How work is distributed', false],
  ['blocked', 'Blocked & stuck', 'Anything held, stuck or waiting', true],
  ['unassigned', 'Unassigned work', 'Open items with nobody on them', false],
  ['upcoming', 'Due in 7 days', 'What lands this week', true],
  ['recent', 'Recently updated', 'Latest activity on this board', false],
];

export const DEFAULT_ORDER = [
  'completion',
  'battery',
  'overdue',
  'finish',
  'upcoming',
  'priority',
  'blocked',
  'workload',
  'cost',
  'automations',
  'unassigned',
  'groups',
  'recent',
  'summary',
];

const KEYS = new Set(CARDS.map(([k]) => k));

/** A stored order: unknown keys dropped, missing keys appended in the default order. */
export function readOrder(raw: unknown): string[] {
  const list = Array.isArray(raw)
    ? raw.filter((k): k is string => typeof k === 'string' && KEYS.has(k))
    : [];
  const uniq = [...new Set(list)];
  return [...uniq, ...DEFAULT_ORDER.filter((k) => !uniq.includes(k))];
}

/** Which cards are shown: the stored choices over the defaults. */
export function readShown(raw: unknown): Record<string, boolean> {
  const out = Object.fromEntries(CARDS.map(([k, , , on]) => [k, on]));
  if (isObj(raw)) for (const k of KEYS) if (typeof raw[k] === 'boolean') out[k] = raw[k] as boolean;
  return out;
}

/** Moves `key` to where `target` stands. */
export function moveCard(order: readonly string[], key: string, target: string): string[] {
  if (key === target) return [...order];
  const rest = order.filter((k) => k !== key);
  const at = rest.indexOf(target);
  const from = order.indexOf(key);
  const to = order.indexOf(target);
  rest.splice(from < to ? at + 1 : at, 0, key);
  return rest;
}

const DONE_WORDS = /done|complete|completed|closed|finished|won|signed.?off|delivered/i;
const BLOCKED_WORDS = /stuck|blocked|on hold|hold|waiting|paused|at risk/i;

export interface Named {
  id: Id;
  name: string;
  note?: string;
}

export interface Extra {
  completion: { pct: number; done: number; total: number };
  battery: Slice[];
  overdue: { count: number; names: string[] };
  upcoming: (Named & { due: number })[];
  priority: Slice[] | null;
  blocked: Named[];
  workload: { name: string; count: number }[];
  unassigned: Named[] | null;
  cost: { amount: number; hours: number };
  finish: { days: number | null; date: number | null };
  automations: { enabled: number; runs: number };
  groups: { title: string; colour: string; count: number }[];
  recent: (Named & { at: number })[];
  summary: { groups: number; columns: number; deps: number; people: number };
}

// A status cell's text, worked out once per label id: matching a label compares ids as JSON.
function statusTexter(status: Column | undefined, people: Person[]): (v: unknown) => string {
  const memo = new Map<unknown, string>();
  return (v) => {
    if (!status) return '';
    if (!isObj(v) || (v.id !== null && typeof v.id === 'object'))
      return displayValue(v, status, people);
    let text = memo.get(v.id);
    if (text === undefined) memo.set(v.id, (text = displayValue(v, status, people)));
    return text;
  };
}

// One pass over the items reads each cell once; the cards are then built from these rows.
interface CardRow {
  it: Item;
  due: number | null;
  owners: string[];
}

export function extraCards(
  bundle: BoardBundle,
  visible: readonly Column[],
  filtered: readonly Item[],
  cell: Reader,
  now: number,
  tracked: { colId: Id; doneId: number } | null,
): Extra {
  const items = filtered.filter((it) => !it.parent_id);
  const first = (t: string) => visible.find((c) => c.type === t);
  const status = first('status');
  const statusLabels = labelsOf(status);
  const doneCol = tracked ? (visible.find((c) => c.id === tracked.colId) ?? status) : status;
  const doneId = tracked ? tracked.doneId : statusLabels.find((l) => DONE_WORDS.test(l.text))?.id;
  const today = startOfToday(now);
  const date = first('date');
  const timeline = first('timeline');
  const prio = first('priority');
  const peopleCols = visible.filter((c) => c.type === 'people');
  const costCol = visible.find(
    (c) => c.type === 'formula' && c.settings?.['format'] === 'currency',
  );
  const hourCol = visible.find((c) => c.type === 'number' && /hour/i.test(c.title));
  const statusText = statusTexter(status, bundle.people);
  const nameOf = (id: string) => bundle.people.find((p: Person) => p.id === id)?.name ?? 'Unknown';

  const batteryCounts = new Map<number, number>();
  const open: CardRow[] = [];
  let cost = 0;
  let hours = 0;
  let latest: number | null = null;
  for (const it of items) {
    const sv = status ? cell(it.id, status.id) : null;
    const sid = status ? statusId(sv) : null;
    if (sid !== null) batteryCounts.set(sid, (batteryCounts.get(sid) ?? 0) + 1);
    const done =
      doneCol !== undefined &&
      doneId !== undefined &&
      (doneCol === status ? sid : statusId(cell(it.id, doneCol.id))) === doneId;
    const to = timeline ? num((cell(it.id, timeline.id) as Obj | null)?.to) : null;
    if (to !== null && (latest === null || to > latest)) latest = to;
    if (costCol) cost += num(cell(it.id, costCol.id)) ?? 0;
    if (hourCol) hours += num(cell(it.id, hourCol.id)) ?? 0;
    if (done) continue;
    let due: number | null = null;
    if (date) {
      const v = cell(it.id, date.id);
      due = isObj(v) ? num(v.date) : null;
    }
    if (due === null && timeline) due = to;
    const owners =
      peopleCols.length === 1
        ? personIdsOf(cell(it.id, peopleCols[0].id))
        : [...new Set(peopleCols.flatMap((c) => personIdsOf(cell(it.id, c.id))))];
    open.push({ it, due, owners });
  }
  const done = items.length - open.length;

  const battery = statusLabels
    .map((l) => ({ label: l.text, colour: l.colour, count: batteryCounts.get(l.id) ?? 0 }))
    .filter((s) => s.count > 0);

  const overdueList = open.filter((r) => r.due !== null && r.due < today).map((r) => r.it);
  const upcoming = open
    .map((r) => ({ id: r.it.id, name: r.it.name, due: r.due ?? NaN }))
    .filter((x) => x.due >= today && x.due <= today + 604_800_000)
    .sort((a, b) => a.due - b.due)
    .slice(0, 6);

  let priority: Slice[] | null = null;
  if (prio) {
    const labels = labelsOf(prio);
    const counts = new Map<string, Slice>();
    for (const { it } of open) {
      const l = labels.find((x) => x.id === statusId(cell(it.id, prio.id)));
      const key = l ? l.text : 'Unset';
      const s = counts.get(key) ?? { label: key, colour: l?.colour ?? '#8A94A6', count: 0 };
      s.count += 1;
      counts.set(key, s);
    }
    priority = [...counts.values()].sort((a, b) => b.count - a.count);
  }

  const load = new Map<string, number>();
  for (const r of open) for (const o of r.owners) load.set(o, (load.get(o) ?? 0) + 1);

  const blocked: Named[] = [];
  for (const { it } of open) {
    if (blocked.length === 6) break;
    const note = status ? statusText(cell(it.id, status.id)) : '';
    if (BLOCKED_WORDS.test(note)) blocked.push({ id: it.id, name: it.name, note });
  }

  const perGroup = new Map<Id | null, number>();
  for (const it of items) perGroup.set(it.group_id, (perGroup.get(it.group_id) ?? 0) + 1);
  const daysLeft = latest === null ? null : Math.ceil((latest - now) / DAY_MS);

  return {
    completion: {
      pct: items.length ? Math.round((done / items.length) * 100) : 0,
      done,
      total: items.length,
    },
    battery,
    overdue: { count: overdueList.length, names: overdueList.slice(0, 3).map((it) => it.name) },
    upcoming,
    priority,
    blocked,
    workload: [...load.entries()]
      .map(([id, count]) => ({ name: nameOf(id), count }))
      .sort((a, b) => b.count - a.count),
    unassigned:
      peopleCols.length === 0
        ? null
        : open
            .filter((r) => r.owners.length === 0)
            .slice(0, 6)
            .map((r) => ({ id: r.it.id, name: r.it.name })),
    cost: { amount: costCol ? cost : 0, hours: hourCol ? hours : 0 },
    finish: { days: daysLeft !== null && daysLeft > 0 ? daysLeft : null, date: latest },
    automations: {
      enabled: bundle.automations.filter((a) => a.enabled === 1).length,
      runs: bundle.automations.reduce((a, r) => a + (r.run_count || 0), 0),
    },
    groups: [...bundle.groups]
      .sort((a, b) => a.pos - b.pos)
      .map((g) => ({ title: g.title, colour: g.color, count: perGroup.get(g.id) ?? 0 })),
    recent: [...items]
      .sort((a, b) => b.updated_at - a.updated_at)
      .slice(0, 8)
      .map((it) => ({ id: it.id, name: it.name, at: it.updated_at })),
    summary: {
      groups: bundle.groups.length,
      columns: visible.length,
      deps: bundle.deps.length,
      people: bundle.people.length,
    },
  };
}
