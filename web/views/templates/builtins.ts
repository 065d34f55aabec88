// The eight project templates the front end carries itself, and the steps that build one on a
// fresh board through ordinary board commands. Every command failure is swallowed: a partly
// built board is still better than none.
import type { BoardBundle, Id } from '../../board/types';
import { api } from '../../ipc/ipc';
import { columnTypes } from '../../registry/registry';
import { seedScrumSprint } from '../../scrum/sample';

export interface BuiltinColumn {
  title: string;
  type: string;
  settings?: Record<string, unknown>;
}
export interface BuiltinGroup {
  title: string;
  color: string;
  status: string;
}
export interface BuiltinTemplate {
  label: string;
  icon: string;
  blurb: string;
  columns: BuiltinColumn[];
  groups: BuiltinGroup[];
  items: Record<string, string[]>;
  views?: [string, string][];
  seedScrum?: boolean;
}

const labels = (...pairs: [string, string][]) => ({
  labels: pairs.map(([text, color], id) => ({ id, text, color })),
});
const options = (...list: string[]) => ({ options: list, multi: false });
const MONEY = { unit: '£', agg: 'sum' };
const SUM = { agg: 'sum' };

export const standardStatusLabels = labels(
  ['Not Started', '#8A94A6'],
  ['Working on it', '#A96131'],
  ['Stuck', '#B23A48'],
  ['Done', '#368151'],
  ['On Hold', '#7E5EF8'],
);
export const standardPriorityLabels = labels(
  ['Low', '#2F6FB5'],
  ['Medium', '#A96131'],
  ['High', '#B23A48'],
  ['Critical', '#A32E3C'],
);
export const prince2StatusLabels = labels(
  ['Not started', '#8A94A6'],
  ['In progress', '#A96131'],
  ['Awaiting sign-off', '#7E5EF8'],
  ['Approved', '#368151'],
  ['Escalated', '#B23A48'],
);
export const prince2StageOptions = options('Starting Up', 'Initiating', 'Delivery', 'Closing');
export const pmbokStatusLabels = labels(
  ['Not started', '#8A94A6'],
  ['In progress', '#A96131'],
  ['In review', '#7E5EF8'],
  ['Complete', '#368151'],
  ['Blocked', '#B23A48'],
);
export const pmbokAreaOptions = options(
  'Integration',
  'Scope',
  'Schedule',
  'Cost',
  'Quality',
  'Resource',
  'Communications',
  'Risk',
  'Procurement',
  'Stakeholder',
);
export const agileStatusLabels = labels(
  ['Backlog', '#8A94A6'],
  ['Ready', '#2F6FB5'],
  ['In progress', '#A96131'],
  ['In review', '#8B5FBF'],
  ['Done', '#368151'],
  ['Blocked', '#B23A48'],
);
export const scrumStatusLabels = labels(
  ['To Do', '#8A94A6'],
  ['In Progress', '#A96131'],
  ['In Review', '#8B5FBF'],
  ['Done', '#368151'],
  ['Blocked', '#B23A48'],
);

const col = (title: string, type: string, settings?: Record<string, unknown>): BuiltinColumn =>
  settings ? { title, type, settings } : { title, type };
const grp = (title: string, color: string, status: string): BuiltinGroup => ({
  title,
  color,
  status,
});

export const builtinProjectTemplates: Record<string, BuiltinTemplate> = {
  projects: {
    label: 'Project tracker',
    icon: '🚀',
    blurb: 'Owner, status, timeline and budget for delivery work.',
    columns: [
      col('Owner', 'people'),
      col('Status', 'status', standardStatusLabels),
      col('Timeline', 'timeline'),
      col('Priority', 'priority', standardPriorityLabels),
      col('Budget', 'number', MONEY),
      col('Progress', 'progress'),
    ],
    groups: [
      grp('Planning', '#2F6FB5', 'Not Started'),
      grp('In progress', '#A96131', 'Working on it'),
      grp('Complete', '#368151', 'Done'),
    ],
    items: {
      Planning: ['Scope of works', 'Site survey', 'Programme sign-off'],
      'In progress': ['Groundworks', 'First fix'],
      Complete: ['Pre-construction meeting'],
    },
  },
  tasks: {
    label: 'Task list',
    icon: '✅',
    blurb: 'Simple owner, status, priority and due date checklist.',
    columns: [
      col('Owner', 'people'),
      col('Status', 'status', standardStatusLabels),
      col('Priority', 'priority', standardPriorityLabels),
      col('Due date', 'date'),
    ],
    groups: [
      grp('This week', '#2F6FB5', 'Working on it'),
      grp('Next week', '#8B5FBF', 'Not Started'),
      grp('Done', '#368151', 'Done'),
    ],
    items: {
      'This week': ['Draft weekly report', 'Chase supplier quote'],
      'Next week': ['Update risk register'],
      Done: ['Issue site instruction'],
    },
  },
  crm: {
    label: 'Client pipeline',
    icon: '🤝',
    blurb: 'Track enquiries from first contact through to won.',
    columns: [
      col('Contact', 'text'),
      col(
        'Stage',
        'status',
        labels(
          ['Enquiry', '#2F6FB5'],
          ['Quoted', '#A96131'],
          ['Won', '#368151'],
          ['Lost', '#B23A48'],
        ),
      ),
      col('Value', 'number', MONEY),
      col('Next action', 'date'),
      col('Owner', 'people'),
      col('Email', 'email'),
      col('Phone', 'phone'),
    ],
    groups: [
      grp('Enquiry', '#2F6FB5', 'Enquiry'),
      grp('Quoted', '#A96131', 'Quoted'),
      grp('Won', '#368151', 'Won'),
      grp('Lost', '#B23A48', 'Lost'),
    ],
    items: {
      Enquiry: ['New build enquiry', 'Extension enquiry'],
      Quoted: ['Office refurbishment'],
      Won: ['Warehouse fit-out'],
      Lost: [],
    },
  },
  bugs: {
    label: 'Snag list',
    icon: '🐛',
    blurb: 'Log defects with severity, owner and fix status.',
    columns: [
      col('Location', 'text'),
      col('Severity', 'priority', standardPriorityLabels),
      col(
        'Status',
        'status',
        labels(['Open', '#B23A48'], ['In progress', '#A96131'], ['Closed', '#368151']),
      ),
      col('Reported', 'date'),
      col('Owner', 'people'),
      col('Notes', 'text'),
    ],
    groups: [
      grp('Open', '#B23A48', 'Open'),
      grp('In progress', '#A96131', 'In progress'),
      grp('Closed', '#368151', 'Closed'),
    ],
    items: {
      Open: ['Cracked tile — Unit 4', 'Door not closing — Plot 12'],
      'In progress': ['Paint touch-up — hallway'],
      Closed: [],
    },
  },
  prince2: {
    label: 'PRINCE2 project',
    icon: '🏛️',
    blurb: 'Stage-gated PRINCE2 board: business case, PID, stage plans and sign-offs.',
    columns: [
      col('Owner', 'people'),
      col('Status', 'status', prince2StatusLabels),
      col('Stage', 'dropdown', prince2StageOptions),
      col('Timeline', 'timeline'),
      col('Product desc', 'text'),
      col('Tolerance', 'text'),
      col('Budget', 'number', MONEY),
      col('Actual cost', 'number', MONEY),
      col('Progress', 'progress'),
      col('Sign-off', 'checkbox'),
    ],
    groups: [
      grp('Starting Up (SU)', '#2F6FB5', 'In progress'),
      grp('Initiating (IP)', '#8B5FBF', 'Not started'),
      grp('Stage 1 — Delivery', '#A96131', 'Not started'),
      grp('Stage 2 — Delivery', '#A96131', 'Not started'),
      grp('Closing (CP)', '#368151', 'Not started'),
    ],
    items: {
      'Starting Up (SU)': [
        'Appoint Executive and Project Manager',
        'Capture previous lessons',
        'Outline Business Case',
        'Project Brief',
        'Initiation Stage Plan',
      ],
      'Initiating (IP)': [
        'Project Initiation Documentation (PID)',
        'Risk Management Approach',
        'Quality Management Approach',
        'Communication Management Approach',
        'Project Plan and Stage Plan',
        'Set up Risk, Issue and Quality registers',
      ],
      'Stage 1 — Delivery': [
        'Work Package — authorise',
        'Highlight Report (period 1)',
        'Quality review — stage products',
        'End Stage Report and Stage 2 Plan',
      ],
      'Stage 2 — Delivery': [
        'Work Package — authorise',
        'Highlight Report (period 2)',
        'Exception assessment (if tolerance breached)',
      ],
      'Closing (CP)': [
        'Product handover and acceptance',
        'End Project Report',
        'Lessons Report',
        'Benefits Management Approach follow-up',
        'Post-project review date agreed',
      ],
    },
  },
  pmbok: {
    label: 'PMBOK project',
    icon: '📐',
    blurb: 'Five PMBOK process groups with the ten knowledge areas as a column.',
    columns: [
      col('Owner', 'people'),
      col('Status', 'status', pmbokStatusLabels),
      col('Knowledge area', 'dropdown', pmbokAreaOptions),
      col('Timeline', 'timeline'),
      col('Priority', 'priority', standardPriorityLabels),
      col('Planned cost', 'number', MONEY),
      col('Actual cost', 'number', MONEY),
      col('Progress', 'progress'),
      col('Deliverable', 'text'),
    ],
    groups: [
      grp('Initiating', '#2F6FB5', 'In progress'),
      grp('Planning', '#8B5FBF', 'Not started'),
      grp('Executing', '#A96131', 'Not started'),
      grp('Monitoring & Controlling', '#00c4cc', 'Not started'),
      grp('Closing', '#368151', 'Not started'),
    ],
    items: {
      Initiating: ['Develop Project Charter', 'Identify Stakeholders'],
      Planning: [
        'Develop Project Management Plan',
        'Collect Requirements and Define Scope',
        'Create WBS',
        'Define and Sequence Activities',
        'Estimate Durations and Develop Schedule',
        'Estimate Costs and Determine Budget',
        'Plan Quality Management',
        'Plan Resource and Communications Management',
        'Plan Risk Management and Responses',
        'Plan Procurement Management',
      ],
      Executing: [
        'Direct and Manage Project Work',
        'Manage Project Knowledge',
        'Acquire and Develop Team',
        'Manage Communications',
        'Conduct Procurements',
      ],
      'Monitoring & Controlling': [
        'Monitor and Control Project Work',
        'Perform Integrated Change Control',
        'Validate and Control Scope',
        'Control Schedule and Costs',
        'Monitor Risks',
      ],
      Closing: ['Close Project or Phase', 'Final lessons learned register'],
    },
  },
  agile: {
    label: 'Agile / Scrum',
    icon: '🏃',
    blurb: 'Backlog, sprint board and ceremonies with story points and epics.',
    columns: [
      col('Owner', 'people'),
      col('Status', 'status', agileStatusLabels),
      col('Story points', 'number', SUM),
      col('Epic', 'tags'),
      col('Priority', 'priority', standardPriorityLabels),
      col('Sprint dates', 'timeline'),
      col('Acceptance criteria', 'text'),
      col('Progress', 'progress'),
    ],
    groups: [
      grp('Product backlog', '#8A94A6', 'Backlog'),
      grp('Sprint backlog', '#2F6FB5', 'Ready'),
      grp('In progress', '#A96131', 'In progress'),
      grp('In review', '#8B5FBF', 'In review'),
      grp('Done', '#368151', 'Done'),
    ],
    items: {
      'Product backlog': [
        'As a user I can reset my password',
        'As a user I can export my data',
        'Spike: evaluate offline sync',
      ],
      'Sprint backlog': ['Sprint planning', 'As an admin I can invite a teammate'],
      'In progress': ['As a user I can search my items'],
      'In review': ['Fix pagination on long lists'],
      Done: ['Sprint retrospective'],
    },
  },
  scrum: {
    label: 'Scrum programme',
    icon: '🏆',
    blurb:
      'Full Scrum setup — opens on Main Table, then the Scrum view with a live sprint, epics, story points and acceptance criteria.',
    columns: [
      col('Owner', 'people'),
      col('Status', 'status', scrumStatusLabels),
      col('Story points', 'number', SUM),
      col('Epic', 'tags'),
      col('Priority', 'priority', standardPriorityLabels),
      col('Sprint dates', 'timeline'),
      col('Progress', 'progress'),
    ],
    groups: [
      grp('Product backlog', '#8A94A6', 'To Do'),
      grp('Current sprint', '#2F6FB5', 'In Progress'),
      grp('Done', '#368151', 'Done'),
    ],
    items: {
      'Product backlog': [
        'As a customer I want to reset my password so that I can get back in without contacting support',
        'As a customer I want to export my data so that I can keep my own records',
        'As an administrator I want to invite a colleague so that we can work on the same plan',
        'As a customer I want to search my items so that I can find work without scrolling',
      ],
      'Current sprint': [
        'As a visitor I want to see pricing clearly so that I can decide without asking',
        'As a customer I want email receipts so that I can reclaim expenses',
        'As an administrator I want to revoke access so that a leaver cannot sign in',
      ],
      Done: ['As a visitor I want the site to load quickly so that I do not give up waiting'],
    },
    views: [
      ['Scrum board', 'scrum'],
      ['Table', 'table'],
      ['Timeline', 'timeline'],
      ['Calendar', 'calendar'],
      ['Workload', 'workload'],
      ['Chart', 'chart'],
      ['RAID log', 'raid'],
      ['Dashboard', 'dashboard'],
    ],
    seedScrum: true,
  },
};

export const BUILTIN_KEYS = Object.keys(builtinProjectTemplates);

// The label id that a group's items start with: the first status column's label of that text.
export function startingLabel(t: BuiltinTemplate, group: BuiltinGroup): number | null {
  const status = t.columns.find((c) => c.type === 'status');
  const list = (status?.settings?.labels ?? []) as { id: number; text: string }[];
  return list.find((l) => l.text === group.status)?.id ?? null;
}

async function clearBoardStructure(boardId: Id): Promise<void> {
  let b: BoardBundle;
  try {
    b = (await api.getBoard(boardId)) as BoardBundle;
  } catch {
    return;
  }
  for (const g of b.groups) await api.deleteGroup(g.id).catch(() => {});
  for (const c of b.columns) await api.deleteColumn(c.id).catch(() => {});
}

async function replaceBoardViews(boardId: Id, views: [string, string][]): Promise<void> {
  try {
    const list = (await api.listViews(boardId)) as { id: string }[];
    for (const v of Array.isArray(list) ? list : []) await api.deleteView(v.id).catch(() => {});
  } catch {
    // the new views are still saved
  }
  for (const [i, [name, kind]] of views.entries()) {
    await api.saveView(boardId, { name, kind, config: {}, pos: i }).catch(() => {});
  }
}

// Builds the template's columns, groups and items on the board; the item ids made per group
// are returned for the steps that follow.
export async function applyBuiltinTemplate(
  boardId: Id,
  key: string,
): Promise<Record<string, Id[]>> {
  const made: Record<string, Id[]> = {};
  const t = Object.hasOwn(builtinProjectTemplates, key) ? builtinProjectTemplates[key] : null;
  if (!t) return made;
  await clearBoardStructure(boardId);
  const colIds = new Map<string, Id>();
  for (const c of t.columns) {
    if (!Object.hasOwn(columnTypes, c.type)) {
      console.warn('[template] skipping unsupported column type', c.type, c.title);
      continue;
    }
    try {
      colIds.set(c.title, (await api.createColumn(boardId, c.title, c.type, c.settings)) as Id);
    } catch {
      // a missing column leaves the rest in place
    }
  }
  const statusCol = t.columns.find((c) => c.type === 'status');
  const statusId = statusCol ? colIds.get(statusCol.title) : undefined;
  for (const g of t.groups) {
    let groupId: Id;
    try {
      groupId = (await api.createGroup(boardId, g.title, g.color)) as Id;
    } catch {
      continue;
    }
    const labelId = startingLabel(t, g);
    const ids: Id[] = [];
    for (const name of t.items[g.title] ?? []) {
      let itemId: Id;
      try {
        itemId = (await api.createItem(boardId, groupId, name)) as Id;
      } catch {
        continue;
      }
      ids.push(itemId);
      if (statusId && labelId !== null) {
        await api.setCell(itemId, statusId, { id: labelId }, boardId).catch(() => {});
      }
    }
    made[g.title] = ids;
  }
  if (t.views) await replaceBoardViews(boardId, t.views);
  if (t.seedScrum) seedScrumSprint(boardId, made);
  return made;
}
