// What the report builder's dialog lets the user choose, with the labels and hints it shows.

export interface ReportOptions {
  cover: boolean;
  contents: boolean;
  execSummary: boolean;
  timeline: boolean;
  timelineCriticalOnly: boolean;
  milestones: boolean;
  groupSummary: boolean;
  detail: boolean;
  raid: boolean;
  variance: boolean;
  costs: boolean;
  updates: boolean;
  activity: boolean;
  visibleOnly: boolean;
  landscape: boolean;
  paper: 'A4' | 'Letter';
}

export type OptionFlag = Exclude<keyof ReportOptions, 'paper'>;

export const DEFAULT_OPTIONS: Readonly<ReportOptions> = Object.freeze({
  cover: true,
  contents: true,
  execSummary: true,
  timeline: true,
  timelineCriticalOnly: false,
  milestones: true,
  groupSummary: true,
  detail: true,
  raid: true,
  variance: true,
  costs: true,
  updates: false,
  activity: false,
  visibleOnly: true,
  landscape: true,
  paper: 'A4',
});

export const OPTION_ROWS: readonly { key: OptionFlag; label: string; hint: string }[] = [
  { key: 'cover', label: 'Cover page', hint: 'Client-facing title page with headline figures' },
  { key: 'contents', label: 'Contents page', hint: 'Numbered list of included sections' },
  {
    key: 'execSummary',
    label: 'Executive summary',
    hint: 'Narrative, KPI tiles and overdue tasks',
  },
  { key: 'timeline', label: 'Project timeline', hint: 'Gantt chart with months and today marker' },
  {
    key: 'timelineCriticalOnly',
    label: 'Timeline: critical path only',
    hint: 'Only items you right-click-marked as critical path',
  },
  {
    key: 'milestones',
    label: 'Key milestones',
    hint: 'Items marked as key milestones (shift+right-click a bar)',
  },
  { key: 'groupSummary', label: 'Workstream progress', hint: 'Tasks, done, late and % per group' },
  { key: 'detail', label: 'Detailed task register', hint: 'Full table of every task and column' },
  { key: 'raid', label: 'RAID log', hint: 'Open risks, issues and dependencies' },
  {
    key: 'variance',
    label: 'Baseline variance',
    hint: 'Planned vs actual drift, if a baseline exists',
  },
  { key: 'costs', label: 'Budget & cost', hint: 'Logged cost against budget' },
  { key: 'updates', label: 'Notes & updates', hint: 'Item conversation history' },
  { key: 'activity', label: 'Activity log', hint: 'Recent changes on this project' },
  { key: 'visibleOnly', label: 'Visible columns only', hint: 'Skip columns hidden in the table' },
  { key: 'landscape', label: 'Landscape', hint: 'Best for wide boards' },
];
