// The two fixed cards above the charts: items per status label and estimated hours per person.
import type { Column, Id, Item, Person } from '../../board/types';
import { measuredValue } from './buckets';

type Reader = (itemId: Id, columnId: Id) => unknown;
type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

export interface StatusCount {
  text: string;
  colour: string;
  count: number;
}

/** Every label of the status column with its item count; a cell matches by id or by text. */
export function statusCounts(col: Column, items: readonly Item[], cell: Reader): StatusCount[] {
  const raw = col.settings?.['labels'];
  const labels = (Array.isArray(raw) ? raw : []).filter(isObj);
  const out = labels.map((l) => ({
    text: typeof l.text === 'string' ? l.text : '',
    colour: typeof l.color === 'string' ? l.color : '#64748b',
    count: 0,
  }));
  const byId = new Map(labels.map((l, i) => [JSON.stringify(l.id), i]));
  for (const it of items) {
    const v = cell(it.id, col.id);
    if (!isObj(v)) continue;
    let i = v.id === undefined || v.id === null ? undefined : byId.get(JSON.stringify(v.id));
    if (i === undefined && typeof v.text === 'string' && v.text !== '')
      i = out.findIndex((l) => l.text === v.text);
    if (i !== undefined && i >= 0) out[i].count += 1;
  }
  return out;
}

export function personIdsOf(v: unknown): string[] {
  const raw = Array.isArray(v) ? v : isObj(v) ? (v.ids ?? v.people) : undefined;
  if (!Array.isArray(raw)) return [];
  const out: string[] = [];
  for (const x of raw) {
    const id = typeof x === 'string' ? x : isObj(x) && typeof x.id === 'string' ? x.id : null;
    if (id !== null && !out.includes(id)) out.push(id);
  }
  return out;
}

const HOURS_TITLE = /hour|hrs|effort|\best/i;
const MONEY_TITLE = /budget|cost|price|spend|revenue|amount|fee|salary|\brate|£|\$|€|¥/i;
const MONEY_UNITS = ['£', '$', '€', '¥'];

/** A number column that holds money: a currency unit, or a title that names money. */
export function isMoneyColumn(col: Column): boolean {
  const unit = col.settings?.['unit'];
  if (typeof unit === 'string' && MONEY_UNITS.includes(unit.trim())) return true;
  if (col.settings?.['format'] === 'currency') return true;
  return MONEY_TITLE.test(col.title);
}

/**
 * The estimated-hours column: the first number column named for hours that does not hold
 * money; none when there is no such column (never any other number column).
 */
export function hoursColumn(columns: readonly Column[]): Column | undefined {
  return [...columns]
    .sort((a, b) => a.pos - b.pos)
    .find((c) => c.type === 'number' && HOURS_TITLE.test(c.title) && !isMoneyColumn(c));
}

export interface PersonHours {
  id: string;
  name: string;
  colour: string;
  hours: number;
}

/** Each item's full value counts for every person named in any of its people cells. */
export function hoursByPerson(
  hoursCol: Column,
  peopleCols: readonly Column[],
  items: readonly Item[],
  people: readonly Person[],
  cell: Reader,
): PersonHours[] {
  const sums = new Map<string, number>();
  for (const it of items) {
    const h = measuredValue(hoursCol, cell(it.id, hoursCol.id));
    if (h === null || h === 0) continue;
    const ids = new Set(peopleCols.flatMap((c) => personIdsOf(cell(it.id, c.id))));
    for (const id of ids) sums.set(id, (sums.get(id) ?? 0) + h);
  }
  return [...sums.entries()]
    .map(([id, hours]) => {
      const p = people.find((x) => x.id === id);
      return {
        id,
        name: p?.name ?? 'Unknown',
        colour: p?.color || '#64748b',
        hours: Math.round(hours * 10) / 10,
      };
    })
    .sort((a, b) => b.hours - a.hours);
}
