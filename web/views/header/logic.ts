// Pure parts of the project header and the view tab bar.
import type { View } from '../../board/board';
import { plural } from '../table/logic';

const DISPLAY_NAMES: Record<string, string> = {
  'Main Table': 'Table',
  RAID: 'RAID log',
  'Audit log': 'Activity log',
  Audit: 'Activity log',
  'Key Milestones': 'Key milestones',
  Scrum: 'Scrum board',
};

export function viewDisplayName(name: string): string {
  return Object.hasOwn(DISPLAY_NAMES, name) ? DISPLAY_NAMES[name] : name;
}

const ICONS: Record<string, string> = {
  table: '▦',
  board: '▥',
  gantt: '▭',
  users: '👥',
  note: '📝',
  cal: '📅',
  chart: '📊',
  flag: '⚑',
  shield: '🛡',
  file: '📄',
  bolt: '⚡',
  clock: '🕒',
  scrum: '🏃',
  dash: '▣',
  activity: '〰',
  share: '🔗',
};

export const VIEW_KINDS: { kind: string; icon: string; label: string }[] = [
  { kind: 'table', icon: 'table', label: 'Table' },
  { kind: 'kanban', icon: 'board', label: 'Board' },
  { kind: 'timeline', icon: 'gantt', label: 'Timeline' },
  { kind: 'workload', icon: 'users', label: 'Workload' },
  { kind: 'docs', icon: 'note', label: 'Docs' },
  { kind: 'calendar', icon: 'cal', label: 'Calendar' },
  { kind: 'chart', icon: 'chart', label: 'Chart' },
  { kind: 'keymilestones', icon: 'flag', label: 'Key milestones' },
  { kind: 'raid', icon: 'shield', label: 'RAID log' },
  { kind: 'files', icon: 'file', label: 'Files' },
  { kind: 'automations', icon: 'bolt', label: 'Automations' },
  { kind: 'baselines', icon: 'clock', label: 'Baselines' },
  { kind: 'forecast', icon: 'chart', label: 'Forecast' },
  { kind: 'scrum', icon: 'scrum', label: 'Scrum board' },
  { kind: 'dashboard', icon: 'dash', label: 'Dashboard' },
  { kind: 'pnotes', icon: 'note', label: 'Notes' },
  { kind: 'audit', icon: 'activity', label: 'Activity log' },
  { kind: 'shareable', icon: 'share', label: 'Shareable view' },
];

export function iconGlyph(key: string): string {
  return ICONS[key] ?? ICONS.table;
}

export function kindIcon(kind: string): string {
  const k = VIEW_KINDS.find((v) => v.kind === kind);
  if (k) return iconGlyph(k.icon);
  return iconGlyph(kind === 'contacts' ? 'users' : 'table');
}

// Pinned views first, then by position; the sort is stable for equal positions.
export function orderedTabs(views: View[]): View[] {
  return views
    .map((v, i) => ({ v, i }))
    .sort((a, b) => {
      const pa = a.v.config?.pinned ? 0 : 1;
      const pb = b.v.config?.pinned ? 0 : 1;
      return pa - pb || (a.v.pos ?? 0) - (b.v.pos ?? 0) || a.i - b.i;
    })
    .map((x) => x.v);
}

/** How far the tab strip scrolls to bring a tab wholly into its view; 0 when it is in view. */
export function tabShift(
  tab: { left: number; right: number },
  strip: { left: number; right: number },
): number {
  if (tab.left < strip.left) return tab.left - strip.left;
  // A tab wider than the strip shows its start.
  if (tab.right > strip.right) return Math.min(tab.right - strip.right, tab.left - strip.left);
  return 0;
}

export function panelPosition(pointer: { x: number; y: number }): { x: number; y: number } {
  return { x: Math.max(12, pointer.x - 150), y: pointer.y + 14 };
}

export function hiddenFooter(n: number): string {
  return n === 0 ? 'All columns shown' : `${plural(n, 'column')} hidden`;
}

export function hiddenApplied(n: number): string {
  return n === 0 ? 'Applied — all columns shown' : `Applied — ${plural(n, 'column')} hidden`;
}

export function sortFooter(n: number): string {
  return n === 0 ? 'No sorting' : `${plural(n, 'sort')} active`;
}

export function sortApplied(n: number): string {
  return n === 0 ? 'Applied — sorting cleared' : `Applied — ${plural(n, 'sort')}`;
}

export function filterFooter(n: number): string {
  return n === 0 ? 'No filters' : `${plural(n, 'filter')} active`;
}

export function filterApplied(n: number): string {
  return n === 0 ? 'Applied — filters cleared' : `Applied — ${plural(n, 'filter')}`;
}

export function saveAsViewName(active: Pick<View, 'name'> | null): string {
  return `${active?.name || 'View'} (filtered)`;
}

// The description line: the board's, else the one entered at creation, else the item count.
export function headerDescription(
  boardDescription: string | null | undefined,
  metaDescription: string | null | undefined,
  topLevelItems: number,
): { text: string; shown: boolean } {
  const d = (boardDescription ?? '').trim() || (metaDescription ?? '').trim();
  return d ? { text: d, shown: true } : { text: plural(topLevelItems, 'item'), shown: false };
}

const APP_TITLES: Record<string, string> = {
  notes: 'Notes',
  forum: 'Forum',
  jobs: 'Jobs',
  friends: 'Connections',
  chat: 'Chat',
  announcements: 'Announcements',
  mywork: 'My work',
  mycalendar: 'Calendar',
  tasks: 'Tasks',
  tasksdone: 'Completed',
  portfolio: 'Programmes',
};

// The bold title after "Main ›".
export function crumbTitle(opts: {
  settingsOpen?: boolean;
  view: string;
  boardName: string | null;
}): { icon?: string; title: string } {
  if (opts.settingsOpen) return { title: 'Settings' };
  if (opts.view === 'home') return { title: 'Home' };
  if (Object.hasOwn(APP_TITLES, opts.view)) return { title: APP_TITLES[opts.view] };
  if (opts.boardName === null) return { icon: '📋', title: 'No project open' };
  return { title: opts.boardName };
}
