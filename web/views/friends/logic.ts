// The Connections page's rules with no UI: tabs, what a tab lists, and the lines of the
// remove-connection questions.
import type { Connection, Person, SharedWith } from '../../team-server/people';

export type Tab = 'all' | 'connected' | 'incoming' | 'outgoing';

export const TABS: readonly { id: Tab; label: string }[] = [
  { id: 'all', label: 'Everyone' },
  { id: 'connected', label: 'My connections' },
  { id: 'incoming', label: 'Requests' },
  { id: 'outgoing', label: 'Sent' },
];

export const TAB_KEY = 'velora.friends-tab';

export function as_tab(v: string | null): Tab {
  return TABS.some((t) => t.id === v) ? (v as Tab) : 'all';
}

export function tab_count(people: readonly Person[], tab: Tab): number {
  return tab === 'all' ? people.length : people.filter((p) => p.connection === tab).length;
}

const byName = new Intl.Collator();

/** People by name; what `visible_people` gives back is in this order. */
export function people_by_name(people: readonly Person[]): Person[] {
  return [...people].sort((a, b) => byName.compare(a.name, b.name));
}

/** A tab's people matching the search, by name. Given `sorted` already in name order (from
 * `people_by_name`), keystrokes cost a filter and no sort. */
export function visible_people(
  people: readonly Person[],
  tab: Tab,
  search: string,
  sorted = false,
): Person[] {
  const q = search.trim().toLowerCase();
  const shown = people.filter(
    (p) =>
      (tab === 'all' || p.connection === tab) &&
      (q === '' || p.name.toLowerCase().includes(q) || p.role.toLowerCase().includes(q)),
  );
  return sorted ? shown : shown.sort((a, b) => byName.compare(a.name, b.name));
}

function plural(n: number, word: string): string {
  return n + ' ' + word + (n === 1 ? '' : 's');
}

/** The body of the first question: what removing the connection leaves as it is. */
export function removal_lines(shared: SharedWith): string[] {
  const lines: string[] = [];
  if (shared.projects.length > 0) {
    lines.push('Projects you share: ' + shared.projects.map((p) => p.name).join(', ') + '.');
  }
  if (shared.other_projects > 0) {
    lines.push(
      plural(shared.other_projects, 'other shared project') +
        ' cannot be changed by you, because you do not manage ' +
        (shared.other_projects === 1 ? 'it' : 'them') +
        '.',
    );
  }
  if (shared.open_tasks > 0) {
    lines.push(plural(shared.open_tasks, 'open task') + ' between you will stay as they are.');
  }
  lines.push('You will not be able to message, tag or assign new work to each other.');
  return lines;
}

export function projects_question(name: string, shared: SharedWith) {
  return {
    title: 'Remove ' + name + ' from ' + plural(shared.projects.length, 'shared project') + '?',
    body:
      shared.projects.map((p) => '• ' + p.name).join('\n') +
      '\n\nThey lose access unless another route grants it (workspace or company visibility).',
  };
}

export function failed_removals_text(name: string, failed: number): string {
  return 'Could not remove ' + name + ' from ' + failed + ' project(s).';
}

/** The actions a row offers, by the connection's state. */
export function row_actions(connection: Connection): { tag?: string; buttons: string[] } {
  switch (connection) {
    case 'incoming':
      return { buttons: ['Accept', 'Decline', 'Block'] };
    case 'outgoing':
      return { tag: 'Request sent', buttons: [] };
    case 'connected':
      return { tag: '✓ Connected', buttons: ['Remove'] };
    case 'declined':
      return { buttons: ['Request again'] };
    case 'blocked':
      return { tag: 'Blocked', buttons: [] };
    default:
      return { buttons: ['+ Add'] };
  }
}
