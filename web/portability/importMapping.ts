// Where each field of an imported plan goes: the importable fields, their values and example
// texts, the cell value each column kind takes, the suggested mapping and its problems. Pure.
import type { PlanTask, ProjectPlan } from './plan';

export type ColumnKind =
  | 'text'
  | 'number'
  | 'date'
  | 'timeline'
  | 'tags'
  | 'dropdown'
  | 'checkbox'
  | 'progress'
  | 'rating';

export type FieldKey =
  | 'timeline'
  | 'start'
  | 'finish'
  | 'percent'
  | 'work'
  | 'assignees'
  | 'cost'
  | 'notes'
  | 'duration'
  | 'milestone'
  | 'outline'
  | 'wbs';

export interface ImportField {
  key: FieldKey;
  label: string;
  hint: string;
  /** The first is the suggestion. */
  kinds: ColumnKind[];
  title: string;
  settings?: Record<string, unknown>;
}

export const importFields: readonly ImportField[] = [
  {
    key: 'timeline',
    label: 'Start + Finish',
    hint: 'Both dates in one Timeline column - drives Gantt, Workload and Forecast',
    kinds: ['timeline'],
    title: 'Timeline',
  },
  {
    key: 'start',
    label: 'Start date only',
    hint: 'Only the start date, as a plain Date column',
    kinds: ['date'],
    title: 'Start',
  },
  {
    key: 'finish',
    label: 'Finish date only',
    hint: 'Only the finish date, as a plain Date column',
    kinds: ['date'],
    title: 'Finish',
  },
  {
    key: 'percent',
    label: '% Complete',
    hint: 'Progress reported in the source plan',
    kinds: ['progress', 'number', 'rating'],
    title: 'Progress',
  },
  {
    key: 'work',
    label: 'Work (hours)',
    hint: 'Effort in hours - the Forecast view reads this',
    kinds: ['number'],
    title: 'Hours',
    settings: { unit: 'h' },
  },
  {
    key: 'assignees',
    label: 'Resource names',
    hint: 'Who the task is assigned to - the Forecast view groups by this',
    kinds: ['tags', 'dropdown', 'text'],
    title: 'Team',
  },
  {
    key: 'cost',
    label: 'Cost',
    hint: 'Task cost from the source plan',
    kinds: ['number'],
    title: 'Cost',
    settings: { unit: '£' },
  },
  {
    key: 'notes',
    label: 'Notes',
    hint: 'Free text notes attached to the task',
    kinds: ['text'],
    title: 'Notes',
  },
  {
    key: 'duration',
    label: 'Duration (days)',
    hint: 'Working days between start and finish, calculated on import',
    kinds: ['number'],
    title: 'Duration',
    settings: { unit: 'd' },
  },
  {
    key: 'milestone',
    label: 'Milestone flag',
    hint: 'Ticked for tasks the source plan marks as milestones',
    kinds: ['checkbox'],
    title: 'Milestone',
  },
  {
    key: 'outline',
    label: 'Outline level',
    hint: 'Depth in the source plan hierarchy (1 = top level)',
    kinds: ['number'],
    title: 'Level',
  },
  {
    key: 'wbs',
    label: 'Source task ID',
    hint: 'The task ID from the original file - useful for cross-referencing',
    kinds: ['text'],
    title: 'Source ID',
  },
];

export const KIND_LABELS: Record<ColumnKind, string> = {
  text: 'Text',
  number: 'Numbers',
  date: 'Date',
  timeline: 'Timeline',
  tags: 'Tags',
  dropdown: 'Dropdown',
  checkbox: 'Checkbox',
  progress: 'Progress',
  rating: 'Rating',
};

export type FieldChoice =
  | { mode: 'skip' }
  | { mode: 'new'; title: string; kind: ColumnKind }
  | { mode: 'existing'; columnId: string; kind: string };

export interface ImportMapping {
  dest: 'new' | 'current';
  boardName: string;
  groupTitle: string;
  fields: Record<FieldKey, FieldChoice>;
  makeParents: boolean;
  makeLinks: boolean;
}

const DAY_MS = 86_400_000;

const atNoon = (t: number) => {
  const d = new Date(t);
  d.setHours(12, 0, 0, 0);
  return d.getTime();
};

/** Monday-to-Friday days from the earlier to the later time, both ends counted. */
export function countWorkingDays(a: number | null, b: number | null): number {
  if (a === null || b === null || !Number.isFinite(a) || !Number.isFinite(b)) return 0;
  const from = atNoon(Math.min(a, b));
  const to = atNoon(Math.max(a, b));
  if (Number.isNaN(from) || Number.isNaN(to)) return 0;
  // Noon on both ends keeps a daylight-saving hour from changing the count of days.
  const days = Math.round((to - from) / DAY_MS) + 1;
  const weekday = new Date(from).getDay();
  let count = Math.floor(days / 7) * 5;
  for (let i = 0; i < days % 7; i++) {
    const d = (weekday + i) % 7;
    if (d !== 0 && d !== 6) count++;
  }
  return count;
}

export type FieldValue = number | string | boolean | string[] | { from: number; to: number };

export function fieldValue(task: PlanTask, key: FieldKey): FieldValue | null {
  switch (key) {
    case 'timeline':
      if (task.start === null && task.finish === null) return null;
      return {
        from: (task.start ?? task.finish) as number,
        to: (task.finish ?? task.start) as number,
      };
    case 'start':
      return task.start;
    case 'finish':
      return task.finish;
    case 'percent':
      return task.percentComplete ? task.percentComplete : null;
    case 'work':
      return task.work !== undefined && task.work > 0 ? Math.round(task.work * 10) / 10 : null;
    case 'assignees':
      return task.assignees?.length ? task.assignees : null;
    case 'cost':
      return task.cost !== undefined && task.cost !== 0 ? task.cost : null;
    case 'notes':
      return task.notes ? task.notes : null;
    case 'duration': {
      if (task.start === null || task.finish === null) return null;
      const n = countWorkingDays(task.start, task.finish);
      return n > 0 ? n : null;
    }
    case 'milestone':
      return task.milestone ? true : null;
    case 'outline':
      return task.outlineLevel;
    case 'wbs':
      return task.id;
  }
}

const pad2 = (n: number) => String(n).padStart(2, '0');

function shortDay(t: unknown): string {
  if (typeof t !== 'number' || !Number.isFinite(t)) return '';
  const d = new Date(t);
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${pad2(d.getFullYear() % 100)}`;
}

/** The value as the dialog's examples show it. */
export function fieldText(key: FieldKey, value: FieldValue | null): string {
  if (value === null) return '';
  if (key === 'start' || key === 'finish') return shortDay(value);
  if (key === 'timeline' && typeof value === 'object' && !Array.isArray(value)) {
    return `${shortDay(value.from)} → ${shortDay(value.to)}`;
  }
  if (key === 'percent') return `${String(value)}%`;
  if (key === 'milestone') return 'Yes';
  if (Array.isArray(value)) return value.join(', ');
  return String(value);
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));

/** The cell a column of that kind gets for the task's field; null writes no cell. */
export function cellValueFor(kind: string, key: FieldKey, task: PlanTask): unknown {
  const v = fieldValue(task, key);
  if (v === null) return null;
  const num = typeof v === 'number' && Number.isFinite(v) ? v : null;
  switch (kind) {
    case 'timeline':
      if (key === 'timeline') return v;
      return num === null ? null : { from: num, to: num };
    case 'date':
      return num === null ? null : { date: num };
    case 'progress':
      return num === null ? null : { percent: clamp(Math.round(num), 0, 100) };
    case 'rating':
      return num === null ? null : { value: clamp(Math.round(num / 20), 0, 5) };
    case 'number':
      return num;
    case 'checkbox':
      return { checked: Boolean(v) };
    case 'tags':
      return { tags: Array.isArray(v) ? v.map(String) : [String(v)] };
    case 'dropdown':
      return { selected: Array.isArray(v) ? String(v[0]) : String(v) };
    case 'people':
      return null;
    default:
      if (Array.isArray(v)) return v.join(', ');
      if (key === 'start' || key === 'finish' || key === 'timeline') return fieldText(key, v);
      return String(v);
  }
}

/** The file's name without its .xml ending. */
export function baseName(fileName: string): string {
  return fileName.replace(/\.xml$/i, '');
}

const SKIPPED_BY_DEFAULT = new Set<FieldKey>(['start', 'finish', 'outline', 'wbs']);

export function suggestMapping(plan: ProjectPlan, fallbackName: string): ImportMapping {
  const fields = {} as Record<FieldKey, FieldChoice>;
  for (const f of importFields) {
    const hasData = plan.tasks.some((t) => fieldValue(t, f.key) !== null);
    fields[f.key] =
      hasData && !SKIPPED_BY_DEFAULT.has(f.key)
        ? { mode: 'new', title: f.title, kind: f.kinds[0] }
        : { mode: 'skip' };
  }
  return {
    dest: 'new',
    boardName: plan.name || baseName(fallbackName),
    groupTitle: 'Imported plan',
    fields,
    makeParents: true,
    makeLinks: true,
  };
}

export function validateMapping(m: ImportMapping): string[] {
  const problems: string[] = [];
  if (m.dest === 'new' && !m.boardName.trim()) problems.push('Give the new board a name.');
  const titles = new Map<string, number>();
  const existing = new Map<string, number>();
  for (const f of importFields) {
    const choice = m.fields[f.key];
    if (choice.mode === 'new') {
      const title = choice.title.trim();
      if (!title) problems.push(`${f.label}: the new column needs a name.`);
      else titles.set(title.toLowerCase(), (titles.get(title.toLowerCase()) ?? 0) + 1);
    } else if (choice.mode === 'existing') {
      existing.set(choice.columnId, (existing.get(choice.columnId) ?? 0) + 1);
    }
  }
  for (const [title, n] of titles) {
    if (n > 1) problems.push(`Two fields both want a column called "${title}".`);
  }
  for (const n of existing.values()) {
    if (n > 1) problems.push('Two fields are mapped to the same existing column.');
  }
  return problems;
}

/** How many tasks have data for the field, and the first three distinct example texts. */
export function fieldSummary(
  plan: ProjectPlan,
  key: FieldKey,
): { count: number; examples: string[] } {
  let count = 0;
  const examples: string[] = [];
  for (const t of plan.tasks) {
    const v = fieldValue(t, key);
    if (v === null) continue;
    count++;
    const text = fieldText(key, v);
    if (text && examples.length < 3 && !examples.includes(text)) examples.push(text);
  }
  return { count, examples };
}
