// The words of automation rules: triggers, condition operators and actions with their labels and
// hints, the starting values of cells, and the English sentence a rule reads as. Pure: no UI, no
// store, no backend.
import { formatDate } from '../../board/cells';
import type { Column } from '../../board/types';

export type Obj = Record<string, unknown>;

export interface Trigger {
  on?: string;
  column?: string;
  to?: unknown;
  offset_days?: number;
  days?: number;
  [key: string]: unknown;
}

export interface Condition {
  column?: string;
  op?: string;
  value?: unknown;
}

export interface Action {
  type?: string;
  [key: string]: unknown;
}

export interface Rule {
  trigger: Trigger;
  conditions: Condition[];
  actions: Action[];
}

export const isObj = (v: unknown): v is Obj =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

export const TRIGGERS = [
  {
    on: 'column_changed',
    label: 'A column changes',
    hint: 'Fires the moment someone edits that column on any item.',
  },
  {
    on: 'item_created',
    label: 'An item is created',
    hint: 'Fires once, as soon as a new row is added to this board.',
  },
  { on: 'date_arrived', label: 'A date arrives', hint: 'Checked automatically every minute.' },
  {
    on: 'status_stuck',
    label: 'An item sits unchanged',
    hint: 'Fires when nothing on the item has been edited for N days.',
  },
] as const;

export const OPERATORS = [
  { op: 'eq', label: 'is', needsValue: true },
  { op: 'neq', label: 'is not', needsValue: true },
  { op: 'contains', label: 'contains the text', needsValue: true },
  { op: 'gt', label: 'is more than', needsValue: true },
  { op: 'lt', label: 'is less than', needsValue: true },
  { op: 'empty', label: 'is empty', needsValue: false },
  { op: 'not_empty', label: 'is not empty', needsValue: false },
  { op: 'was', label: 'used to be', needsValue: true },
  { op: 'was_not', label: 'used to be something other than', needsValue: true },
] as const;

export const ACTIONS = [
  {
    type: 'set_column',
    icon: '✏️',
    label: 'Set a column to a value',
    hint: 'Writes a value into one column on the item that triggered the rule.',
  },
  {
    type: 'clear_column',
    icon: '🧹',
    label: 'Empty a column',
    hint: 'Removes whatever is in that column, leaving it blank.',
  },
  {
    type: 'move_to_group',
    icon: '📦',
    label: 'Move the item to a group',
    hint: 'Moves the row into another group on this board.',
  },
  {
    type: 'create_group',
    icon: '🗂️',
    label: 'Create a group (and move the item into it)',
    hint:
      'Makes a new group on this board if one with that name does not already exist, then moves ' +
      'the item into it. Use {name} to build the group name from the item.',
  },
  {
    type: 'move_to_board',
    icon: '🚚',
    label: 'Move the item to another project',
    hint:
      'Moves the row out of this project into a group on another project. Column values are ' +
      'carried across where the other project has a column with the same name and type; ' +
      'anything else is dropped. Dependency links are removed, because they cannot span projects.',
  },
  {
    type: 'assign',
    icon: '👤',
    label: 'Put a person in a People column',
    hint: 'Sets the owner. Nobody is emailed or messaged - it only fills the cell.',
  },
  {
    type: 'add_update',
    icon: '💬',
    label: 'Write an update and tag the owner',
    hint: 'Adds an update to the item, authored by "Automation", and notifies everyone in its People columns.',
  },
  {
    type: 'create_subitems',
    icon: '➕',
    label: 'Add subitems underneath',
    hint: 'Creates child rows under the triggering item - a checklist.',
  },
  {
    type: 'create_item',
    icon: '🆕',
    label: 'Create a new item',
    hint: 'Adds a brand-new row to the first group on this board.',
  },
  {
    type: 'archive',
    icon: '🗃️',
    label: 'Archive the item',
    hint: 'Hides the row from the board. It stays in the database and can be restored.',
  },
] as const;

export const RETIRED_ACTIONS: readonly string[] = ['notify', 'push_outbox'];

export const RETIRED_SUFFIX = ' (retired — does nothing)';

const UNSETTABLE = new Set([
  'formula',
  'mirror',
  'created_at',
  'dependency',
  'time_tracking',
  'files',
]);

export function isSettable(col: Column | null | undefined): boolean {
  return !!col && !UNSETTABLE.has(col.type);
}

export const LABEL_TYPES: readonly string[] = ['status', 'priority'];
export const CHOICE_TYPES: readonly string[] = ['status', 'priority', 'dropdown'];

/** The stored labels of a status or priority column ({id, text}), in order. */
export function labelsOf(col: Column | null | undefined): { id: unknown; text: string }[] {
  const raw = isObj(col?.settings) ? col.settings.labels : undefined;
  if (!Array.isArray(raw)) return [];
  return raw.filter(isObj).map((l, i) => ({
    id: l.id !== undefined && l.id !== null ? l.id : i,
    text: typeof l.text === 'string' ? l.text : '',
  }));
}

/** The options of a dropdown column, in order. */
export function optionsOf(col: Column | null | undefined): string[] {
  const raw = isObj(col?.settings) ? col.settings.options : undefined;
  return Array.isArray(raw) ? raw.filter((o): o is string => typeof o === 'string') : [];
}

// Text cells whose value is an object with one text member, as those cells write them.
export const TEXT_MEMBER: Readonly<Record<string, string>> = {
  link: 'url',
  email: 'email',
  phone: 'phone',
  location: 'address',
};

/** A text written into a cell of this column, in the shape the column's own cell writes. */
export function textValueFor(col: Column | null | undefined, text: string): unknown {
  const member = col ? TEXT_MEMBER[col.type] : undefined;
  if (!member) return text;
  return member === 'url' ? { url: text, label: text } : { [member]: text };
}

/** The value a new set step or condition starts with, in the cell's own shape. */
export function defaultValueFor(col: Column | null | undefined): unknown {
  switch (col?.type) {
    case 'status':
    case 'priority':
      return { id: labelsOf(col)[0]?.id ?? 0 };
    case 'dropdown':
      return { selected: optionsOf(col)[0] ?? '' };
    case 'number':
      return 0;
    case 'rating':
      return { value: 0 };
    case 'progress':
      return { percent: 100 };
    case 'checkbox':
      return { checked: true };
    case 'date':
      return { date: 'today' };
    case 'people':
      return { ids: [] };
    default:
      return textValueFor(col, '');
  }
}

/** The column a rule names: by id, else by title in any letter case. */
export function findColumn(columns: readonly Column[], ref: unknown): Column | undefined {
  if (typeof ref !== 'string' || ref === '') return undefined;
  const lower = ref.toLowerCase();
  return columns.find((c) => c.id === ref) ?? columns.find((c) => c.title.toLowerCase() === lower);
}

const quote = (s: string) => `"${s}"`;

function dateText(v: unknown): string {
  if (typeof v === 'number') return formatDate(v);
  if (typeof v !== 'string') return String(v);
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(v.trim());
  if (m) return formatDate(new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime());
  const t = Date.parse(v);
  return Number.isNaN(t) ? v : formatDate(t);
}

export interface Named {
  id: string;
  name: string;
}

const nameOf = (people: readonly Named[], id: unknown) =>
  people.find((p) => p.id === id)?.name ?? String(id);

/** The phrase for a cell value in a sentence. */
export function describeValue(
  col: Column | null | undefined,
  value: unknown,
  people: readonly Named[] = [],
): string {
  if (value === null || value === undefined) return 'blank';
  if (typeof value === 'string') return value === '' ? 'blank' : quote(value);
  if (!isObj(value)) return String(value);
  if ('id' in value) {
    const label = labelsOf(col).find((l) => l.id === value.id);
    return label ? quote(label.text) : `option ${String(value.id)}`;
  }
  if ('percent' in value) return `${String(value.percent)}%`;
  if ('checked' in value) return value.checked ? 'ticked' : 'unticked';
  if ('date' in value) {
    return value.date === 'today' ? "today's date (the day it fires)" : dateText(value.date);
  }
  if ('value' in value) return String(value.value);
  if (Array.isArray(value.ids)) {
    const names = value.ids.map((id) => quote(nameOf(people, id)));
    return names.length ? names.join(', ') : 'blank';
  }
  if ('selected' in value) return describeValue(col, value.selected);
  for (const member of Object.values(TEXT_MEMBER)) {
    if (member in value) return describeValue(col, value[member]);
  }
  return JSON.stringify(value);
}

const days = (n: number) => `${n} day(s)`;
const intOr = (v: unknown, fallback: number) =>
  typeof v === 'number' && Number.isInteger(v) ? v : fallback;

function columnName(columns: readonly Column[], ref: unknown, fallback: string): string {
  if (typeof ref !== 'string' || ref === '') return fallback;
  return findColumn(columns, ref)?.title ?? ref;
}

function triggerPhrase(t: unknown, columns: readonly Column[], people: readonly Named[]): string {
  const trig = isObj(t) ? t : {};
  const col = findColumn(columns, trig.column);
  switch (trig.on) {
    case 'item_created':
      return 'When an item is created';
    case 'column_changed': {
      const name = columnName(columns, trig.column, 'a column');
      if (trig.to === undefined || trig.to === null) return `When ${name} changes to anything`;
      // A label column's target is the label id alone.
      const to =
        col && LABEL_TYPES.includes(col.type) && !isObj(trig.to) ? { id: trig.to } : trig.to;
      return `When ${name} becomes ${describeValue(col, to, people)}`;
    }
    case 'date_arrived': {
      const name = columnName(columns, trig.column, 'a date');
      const off = intOr(trig.offset_days, 0);
      if (off === 0) return `When ${name} arrives`;
      if (off < 0) return `When ${name} is ${days(-off)} away`;
      return `When ${name} was ${days(off)} ago`;
    }
    case 'status_stuck':
      return `When an item has not changed for ${days(intOr(trig.days, 7))}`;
    default:
      return 'When something happens';
  }
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** The phrase of one step; a step of a type no longer offered is marked retired. */
export function actionPhrase(
  a: unknown,
  columns: readonly Column[],
  people: readonly Named[] = [],
): string {
  const act = isObj(a) ? a : {};
  const col = findColumn(columns, act.column);
  switch (act.type) {
    case 'set_column':
      return `set ${columnName(columns, act.column, 'a column')} to ${describeValue(col, act.value, people)}`;
    case 'clear_column':
      return `empty ${columnName(columns, act.column, 'a column')}`;
    case 'move_to_group':
      return `move it to the ${quote(text(act.group) || '?')} group`;
    case 'create_group':
      return act.move_item === false
        ? `create a group called ${quote(text(act.group))}`
        : `create the group ${quote(text(act.group))} if needed and move it there`;
    case 'move_to_board': {
      const board = text(act.boardName) || text(act.board) || '?';
      const group = text(act.group);
      return `move it to the ${quote(board)} project` + (group ? `, group ${quote(group)}` : '');
    }
    case 'assign': {
      const who =
        act.person === 'me' ? 'me' : text(act.person) ? nameOf(people, act.person) : 'someone';
      return `put ${who} in ${columnName(columns, act.column, 'Owner')}`;
    }
    case 'add_update':
      return (
        `write the update ${quote(text(act.text))}` +
        (act.tag_owner === false ? '' : ' and tag the owner')
      );
    case 'create_subitems':
      return `add ${Array.isArray(act.names) ? act.names.length : 0} subitem(s)`;
    case 'create_item':
      return `create an item called ${quote(text(act.name) || 'New item')}`;
    case 'archive':
      return 'archive the item';
    default:
      return String(act.type ?? '') + RETIRED_SUFFIX;
  }
}

export function isRetired(a: unknown): boolean {
  return isObj(a) && typeof a.type === 'string' && RETIRED_ACTIONS.includes(a.type);
}

/** The English sentence of a rule. Conditions or actions that are not lists count as none. */
export function describeRule(
  trigger: unknown,
  conditions: unknown,
  actions: unknown,
  columns: readonly Column[],
  people: readonly Named[] = [],
): string {
  let out = triggerPhrase(trigger, columns, people);
  for (const c of Array.isArray(conditions) ? conditions : []) {
    const cond = isObj(c) ? c : {};
    const op = typeof cond.op === 'string' ? cond.op : 'eq';
    const known = OPERATORS.find((o) => o.op === op);
    out += ` and ${columnName(columns, cond.column, 'a column')} ${known?.label ?? op}`;
    if (known?.needsValue) {
      out += ` ${describeValue(findColumn(columns, cond.column), cond.value, people)}`;
    }
  }
  const steps = Array.isArray(actions) ? actions : [];
  out += ', ';
  out += steps.length
    ? steps.map((a) => actionPhrase(a, columns, people)).join(', then ')
    : 'do nothing yet';
  return out + '.';
}
