// Ready-made rules and the quick dialog's choices, built against one board's columns and groups.
// Pure: the view saves what these return.
import type { Column, Group } from '../../board/types';
import { labelsOf, type Action, type Condition, type Rule, type Trigger } from './vocabulary';

const byPos = (columns: readonly Column[]) => columns.slice().sort((a, b) => a.pos - b.pos);

export function firstOfType(columns: readonly Column[], ...types: string[]): Column | undefined {
  const sorted = byPos(columns);
  for (const type of types) {
    const found = sorted.find((c) => c.type === type);
    if (found) return found;
  }
  return undefined;
}

/** The id of the first label whose text matches, else the fallback. */
export function labelMatching(
  col: Column | undefined,
  pattern: RegExp,
  fallback: unknown,
): unknown {
  return labelsOf(col).find((l) => pattern.test(l.text))?.id ?? fallback;
}

export const DONE = /done|complete/i;
const NOT_STARTED = /not started|new|backlog|to do/i;
const STUCK = /stuck|blocked|on hold/i;
const HIGH = /high|urgent|critical/i;
const CANCELLED = /cancel|dropped|won’t do|wont do/i;
const DONE_GROUP = /done|complete|closed/i;

export interface Recipe extends Rule {
  name: string;
  category: string;
  icon: string;
  reason: string;
}

type Row = [string, string, string, string, (b: Picks) => Rule];

interface Picks {
  status: string;
  priority: string;
  people: string;
  progress: string;
  date: string;
  due: string;
  label(col: 'status' | 'priority', pattern: RegExp, fallback: unknown): unknown;
  groups: readonly Group[];
}

const rule = (trigger: Trigger, actions: Action[], conditions: Condition[] = []): Rule => ({
  trigger,
  conditions,
  actions,
});

const doneTrigger = (p: Picks): Trigger => ({
  on: 'column_changed',
  column: p.status,
  to: p.label('status', DONE, 3),
});

const ROWS: Row[] = [
  [
    'New items start as Not Started',
    'Getting started',
    '🆕',
    'Stops blank statuses appearing on fresh rows.',
    (p) =>
      rule({ on: 'item_created' }, [
        { type: 'set_column', column: p.status, value: { id: p.label('status', NOT_STARTED, 0) } },
      ]),
  ],
  [
    'New items get today’s date',
    'Getting started',
    '📅',
    'Records when work landed without anyone typing it.',
    (p) =>
      rule({ on: 'item_created' }, [
        { type: 'set_column', column: p.date, value: { date: 'today' } },
      ]),
  ],
  [
    'New items are assigned to me',
    'Getting started',
    '👤',
    'Every row has an owner from the start.',
    (p) => rule({ on: 'item_created' }, [{ type: 'assign', column: p.people, person: 'me' }]),
  ],
  [
    'Done → progress jumps to 100%',
    'When work finishes',
    '✅',
    'Keeps the progress bar honest without double entry.',
    (p) =>
      rule(doneTrigger(p), [{ type: 'set_column', column: p.progress, value: { percent: 100 } }]),
  ],
  [
    'Done → move into the Done group',
    'When work finishes',
    '📦',
    'Finished rows leave the active list on their own.',
    (p) => {
      // A board without such a group gets one, rather than a rule naming a group it lacks.
      const found = p.groups.find((g) => DONE_GROUP.test(g.title));
      return rule(doneTrigger(p), [
        found
          ? { type: 'move_to_group', group: found.title }
          : { type: 'create_group', group: 'Done', move_item: true },
      ]);
    },
  ],
  [
    'Done → create a "Completed" group and move it there',
    'When work finishes',
    '🗂️',
    'Makes the group the first time it is needed, so you do not have to set it up by hand.',
    (p) => rule(doneTrigger(p), [{ type: 'create_group', group: 'Completed', move_item: true }]),
  ],
  [
    'Done → move the item to another project',
    'When work finishes',
    '🚚',
    'For handing finished work over to a delivery or archive project. Pick the project after adding.',
    (p) => rule(doneTrigger(p), [{ type: 'move_to_board', board: '', group: '' }]),
  ],
  [
    'Done → write an update and tag the owner',
    'When work finishes',
    '🔔',
    'The owner gets a notification and the update is on the item.',
    (p) =>
      rule(doneTrigger(p), [{ type: 'add_update', text: '{name} is complete.', tag_owner: true }]),
  ],
  [
    'Done → log a completion note',
    'When work finishes',
    '💬',
    'Leaves an audit trail on the item itself.',
    (p) => rule(doneTrigger(p), [{ type: 'add_update', text: '{name} was completed.' }]),
  ],
  [
    'Done → archive the item',
    'When work finishes',
    '🗃️',
    'For boards where finished work should disappear entirely.',
    (p) => rule(doneTrigger(p), [{ type: 'archive' }]),
  ],
  [
    'Stuck → raise priority to High',
    'When work stalls',
    '🚧',
    'Blocked work rises up the list by itself.',
    (p) =>
      rule({ on: 'column_changed', column: p.status, to: p.label('status', STUCK, 2) }, [
        {
          type: 'set_column',
          column: p.priority,
          value: { id: p.label('priority', HIGH, 2) },
        },
      ]),
  ],
  [
    'Untouched for 7 days → log a chaser note',
    'When work stalls',
    '⏳',
    'Surfaces forgotten rows during a weekly review.',
    () =>
      rule({ on: 'status_stuck', days: 7 }, [
        { type: 'add_update', text: 'No change on {name} for 7 days - still needed?' },
      ]),
  ],
  [
    'Untouched for 14 days → flag as Stuck',
    'When work stalls',
    '🛑',
    'Makes stalled work visible on the board, not just in a report.',
    (p) =>
      rule({ on: 'status_stuck', days: 14 }, [
        { type: 'set_column', column: p.status, value: { id: p.label('status', STUCK, 2) } },
      ]),
  ],
  [
    'Due date reached → log an overdue note',
    'Deadlines',
    '🔔',
    'A dated record on the item when a deadline lands.',
    (p) =>
      rule({ on: 'date_arrived', column: p.due, offset_days: 0 }, [
        { type: 'add_update', text: '{name} has reached its due date.' },
      ]),
  ],
  [
    '3 days before due → raise priority',
    'Deadlines',
    '⏰',
    'Work climbs the list before it slips, not after.',
    (p) =>
      rule({ on: 'date_arrived', column: p.due, offset_days: -3 }, [
        {
          type: 'set_column',
          column: p.priority,
          value: { id: p.label('priority', HIGH, 2) },
        },
      ]),
  ],
  [
    'Due date passed and not finished → flag as Stuck',
    'Deadlines',
    '⚠️',
    'The condition means finished work is left alone.',
    (p) =>
      rule(
        { on: 'date_arrived', column: p.due, offset_days: 0 },
        [{ type: 'set_column', column: p.status, value: { id: p.label('status', STUCK, 2) } }],
        [{ column: p.status, op: 'neq', value: { id: p.label('status', DONE, 3) } }],
      ),
  ],
  [
    'High priority → add a review checklist',
    'Checklists',
    '➕',
    'Important work always gets the same three steps.',
    (p) =>
      rule({ on: 'column_changed', column: p.priority, to: p.label('priority', HIGH, 2) }, [
        { type: 'create_subitems', names: ['Scope check', 'Risk review', 'Sign-off'] },
      ]),
  ],
  [
    'New item → add standard onboarding subitems',
    'Checklists',
    '📋',
    'Every new row starts with your standard steps.',
    () =>
      rule({ on: 'item_created' }, [
        { type: 'create_subitems', names: ['Kick-off', 'Draft', 'Review', 'Deliver'] },
      ]),
  ],
  [
    'Cancelled → clear the owner',
    'Tidying up',
    '🧹',
    'Dropped work stops showing in someone’s workload.',
    (p) =>
      rule({ on: 'column_changed', column: p.status, to: p.label('status', CANCELLED, 4) }, [
        { type: 'clear_column', column: p.people },
      ]),
  ],
  [
    'Done → create the follow-up review item',
    'Tidying up',
    '🔄',
    'Closing one piece of work opens its retrospective.',
    (p) => rule(doneTrigger(p), [{ type: 'create_item', name: 'Review: {name}' }]),
  ],
];

/** Every ready-made rule, built for a board's columns and groups. */
export function buildRecipes(columns: readonly Column[], groups: readonly Group[]): Recipe[] {
  const status = firstOfType(columns, 'status');
  const priority = firstOfType(columns, 'priority');
  const picks: Picks = {
    status: status?.title ?? 'Status',
    priority: priority?.title ?? 'Priority',
    people: firstOfType(columns, 'people')?.title ?? 'Owner',
    progress: firstOfType(columns, 'progress')?.title ?? 'Progress',
    date: firstOfType(columns, 'date')?.title ?? 'Date',
    due: firstOfType(columns, 'date', 'timeline')?.title ?? 'Due Date',
    label: (which, pattern, fallback) =>
      labelMatching(which === 'status' ? status : priority, pattern, fallback),
    groups,
  };
  return ROWS.map(([name, category, icon, reason, build]) => ({
    name,
    category,
    icon,
    reason,
    ...build(picks),
  }));
}

/** The recipes whose name or reason holds the query, case ignored. */
export function searchRecipes(recipes: readonly Recipe[], query: string): Recipe[] {
  const q = query.trim().toLowerCase();
  if (!q) return recipes.slice();
  return recipes.filter(
    (r) => r.name.toLowerCase().includes(q) || r.reason.toLowerCase().includes(q),
  );
}

// ---- the quick dialog

export const WHEN_CHOICES = [
  'Status changes to Done',
  'An item becomes overdue',
  'An item is assigned to someone',
  'A due date arrives',
  'An item is created',
] as const;

export const THEN_CHOICES = [
  'notify the owner',
  'notify the project team',
  'move it to the Handover group',
  'set priority to High',
  'post an update',
] as const;

export type Built = { ok: true; rule: Rule; name: string } | { ok: false; error: string };

function whenTrigger(when: string, columns: readonly Column[]): Trigger | string {
  const date = firstOfType(columns, 'date', 'timeline');
  switch (when) {
    case 'Status changes to Done': {
      const status = firstOfType(columns, 'status');
      if (!status) return 'This project has no Status column';
      return { on: 'column_changed', column: status.title, to: labelMatching(status, DONE, 0) };
    }
    case 'An item becomes overdue':
    case 'A due date arrives':
      if (!date) return 'This project has no date or timeline column';
      return {
        on: 'date_arrived',
        column: date.title,
        offset_days: when === 'An item becomes overdue' ? 1 : 0,
      };
    case 'An item is assigned to someone': {
      const people = firstOfType(columns, 'people');
      if (!people) return 'This project has no People column';
      return { on: 'column_changed', column: people.title };
    }
    default:
      return { on: 'item_created' };
  }
}

function thenAction(
  then: string,
  columns: readonly Column[],
  groups: readonly Group[],
): Action | string {
  switch (then) {
    case 'notify the owner':
      return { type: 'add_update', text: 'Owner: please check {name}.' };
    case 'notify the project team':
      return { type: 'add_update', text: 'Team: {name} needs attention.' };
    case 'move it to the Handover group': {
      const g = groups.find((x) => /hand ?over/i.test(x.title));
      return g
        ? { type: 'move_to_group', group: g.title }
        : { type: 'create_group', group: 'Handover', move_item: true };
    }
    case 'set priority to High': {
      const priority = firstOfType(columns, 'priority');
      if (!priority) return 'This project has no Priority column';
      return {
        type: 'set_column',
        column: priority.title,
        value: { id: labelMatching(priority, HIGH, 0) },
      };
    }
    default:
      return { type: 'add_update', text: 'Update: {name}.' };
  }
}

/** The rule the quick dialog saves, or the sentence that refuses it. */
export function buildQuickRule(
  when: string,
  then: string,
  columns: readonly Column[],
  groups: readonly Group[],
): Built {
  const trigger = whenTrigger(when, columns);
  if (typeof trigger === 'string') return { ok: false, error: trigger };
  const action = thenAction(then, columns, groups);
  if (typeof action === 'string') return { ok: false, error: action };
  return {
    ok: true,
    name: `When ${when.toLowerCase()}, ${then}`,
    rule: { trigger, conditions: [], actions: [action] },
  };
}
