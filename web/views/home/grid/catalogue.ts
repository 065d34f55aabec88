// The cards the home grid can show, in the order of the "Add a widget" gallery.

export interface Widget {
  key: string;
  label: string;
  hint: string;
  /** Shown on a fresh home. */
  shown: boolean;
  /** Width in twelfths of the grid. */
  width: number;
  /** Drawn on the home page only, never on a programme's dashboard. */
  homeOnly?: boolean;
}

const w = (
  key: string,
  label: string,
  hint: string,
  shown: boolean,
  width: number,
  homeOnly = false,
): Widget => ({ key, label, hint, shown, width, ...(homeOnly ? { homeOnly } : {}) });

export const WIDGETS: readonly Widget[] = [
  w('greet', 'Greeting', 'Your daily summary and progress ring', true, 12, true),
  w('mytasks', 'My tasks', 'Tasks assigned to you, tick to complete', true, 3, true),
  w(
    'programmes',
    'Programmes',
    'Every programme with progress, below your projects',
    true,
    12,
    true,
  ),
  w('kpis', 'Key numbers', 'Projects, items, complete, overdue', true, 12),
  w('projects', 'Your projects', 'One tile per project with progress', true, 9),
  w('status', 'Status breakdown', 'How many items sit in each status', false, 6),
  w('progress', 'Project progress', 'Completion bar per project', false, 6),
  w('overdue', 'Overdue', 'Past due and not complete', false, 6),
  w('dueSoon', 'Due this week', 'Everything due in the next 7 days', true, 3),
  w('workload', 'Team workload', 'Open items per assignee', false, 6),
  w('budget', 'Number totals', 'Sums of your numeric columns', false, 6),
  w('groups', 'Group summary', 'Item counts per group', false, 6),
  w('recent', 'Recently updated', 'Latest activity across projects', false, 12),
  w('health', 'Project health', 'On track, at risk or off track per project', false, 12),
  w('priority', 'Priority split', 'How many items sit at each priority', false, 6),
  w('blocked', 'Blocked & stuck', 'Anything held, stuck or waiting', false, 6),
  w('unassigned', 'Unassigned work', 'Open items with nobody on them', false, 6),
  w('stale', 'Going stale', 'Open items untouched for 14 days', false, 6),
  w('velocity', 'Velocity', 'Items completed in the last 7 and 30 days', false, 6),
  w('nextDue', 'Next deadline', 'The soonest date still ahead of you', false, 6),
  w('raid', 'Risks & issues', 'Open RAID entries at risk, worst severity first', false, 12),
  w('baseline', 'Baseline drift', 'Planned vs actual against each saved baseline', false, 12),
  w('dates', 'Project dates', 'Start and end date and duration per project', false, 12),
  w('cal', 'Calendar', 'Month view of item due dates and your tasks', true, 6),
  w('notes', 'Recent notes', 'Your latest notes, click to open', true, 3, true),
  w('rem', 'Reminders', 'Note reminders coming up', false, 6, true),
  w('ms', 'Upcoming milestones', 'Sign-offs, handovers and approvals coming up', false, 6),
  w('act', 'Task activity', 'Latest tasks sent, updated and completed', false, 6, true),
  w('qnote', 'Quick note', 'Jot something down; saves to Notes', false, 6, true),
  w('sent', 'Tasks sent by me', 'Follow up on tasks you gave others', false, 6, true),
  w('pbudget', 'Programme budgets', 'Spend against budget per programme', false, 6),
  w('roadmap', 'Roadmap', 'Programme timeline with milestone diamonds', false, 12),
  w('evm', 'Cost & schedule (EVM)', 'PV, EV, AC, SPI, CPI, EAC from your baseline', false, 12),
];

export const DEFAULT_ORDER: readonly string[] = [
  'greet',
  'kpis',
  'projects',
  'mytasks',
  'programmes',
  'cal',
  'dueSoon',
  'notes',
  'roadmap',
  'overdue',
  'workload',
  'status',
  'ms',
  'act',
  'qnote',
  'sent',
  'rem',
  'pbudget',
  'health',
  'evm',
  'dates',
  'raid',
  'baseline',
  'priority',
  'progress',
  'nextDue',
  'blocked',
  'velocity',
  'unassigned',
  'stale',
  'budget',
  'groups',
  'recent',
];

export const WIDGET_BY_KEY: ReadonlyMap<string, Widget> = new Map(WIDGETS.map((x) => [x.key, x]));

/** Cards with no size controls and no remove button, draggable anywhere on them. */
export const FIXED_CARDS: ReadonlySet<string> = new Set(['greet', 'kpis']);

export type GridMode = 'home' | 'programme';

/** Whether a card exists in a mode: home-only cards are left out of programme dashboards. */
export function cardExists(key: string, mode: GridMode): boolean {
  const widget = WIDGET_BY_KEY.get(key);
  if (!widget) return false;
  return mode === 'home' || !widget.homeOnly;
}
