// What Home says to someone with no project of their own: nothing to show at all, or the shared
// projects they are in and what in them is theirs.
import { plural } from './cards/parts';

export interface SharedWork {
  /** Shared projects the person can see. */
  projects: number;
  /** Items in them assigned to the person. */
  items: number;
}

export function noProjectsText(signedIn: boolean, shared: SharedWork | null): string {
  const create =
    'Create your first project and your progress, due dates and team workload will appear here.';
  if (shared === null || shared.projects === 0) {
    return (
      (signedIn ? 'There are no projects on this server yet. ' : 'There are no projects yet. ') +
      create
    );
  }
  const inShared = 'You are in ' + plural(shared.projects, 'shared project') + ' of your teammates';
  const yours =
    shared.items === 0
      ? ', with nothing in ' + (shared.projects === 1 ? 'it' : 'them') + ' assigned to you.'
      : ', with ' +
        plural(shared.items, 'item') +
        ' assigned to you: open My work to see ' +
        (shared.items === 1 ? 'it.' : 'them.');
  return (
    'You own no projects on this server yet. ' +
    inShared +
    yours +
    ' A project you create yourself sums up here, with its progress, due dates and team workload.'
  );
}
