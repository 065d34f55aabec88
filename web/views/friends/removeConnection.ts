// Removing a connection, and on a second question taking the person off the projects the
// user manages and shares with them. A refused removal is said, not swallowed: the user would
// otherwise believe the access is gone.
import {
  type SharedWith,
  remove_project_member,
  respond_connection,
  shared_with,
} from '../../team-server/people';
import { confirm } from '../../ui/Dialog';
import { failed_removals_text, projects_question, removal_lines } from './logic';

export interface RemoveDeps {
  shared: (userId: string) => Promise<SharedWith>;
  ask: (title: string, body: string, button: string) => Promise<boolean>;
  respond: (userId: string) => Promise<void>;
  removeMember: (boardId: string, userId: string) => Promise<void>;
}

export interface RemoveOutcome {
  removed: boolean;
  /** Set when some project removals were refused. */
  warning?: string;
}

const DEFAULT_DEPS: RemoveDeps = {
  shared: shared_with,
  ask: (title, body, button) => confirm(title, { body, confirmText: button, danger: true }),
  respond: (userId) => respond_connection(userId, 'remove'),
  removeMember: remove_project_member,
};

export async function remove_connection(
  userId: string,
  name: string,
  deps: RemoveDeps = DEFAULT_DEPS,
): Promise<RemoveOutcome> {
  let shared: SharedWith;
  try {
    shared = await deps.shared(userId);
  } catch {
    shared = { projects: [], other_projects: 0, open_tasks: 0 };
  }
  const first = await deps.ask(
    'Remove ' + name + ' as a connection?',
    removal_lines(shared).join('\n'),
    'Remove',
  );
  if (!first) return { removed: false };
  await deps.respond(userId);
  if (shared.projects.length === 0) return { removed: true };
  const q = projects_question(name, shared);
  if (!(await deps.ask(q.title, q.body, 'Remove from projects'))) return { removed: true };
  let failed = 0;
  for (const p of shared.projects) {
    try {
      await deps.removeMember(p.id, userId);
    } catch {
      failed += 1;
    }
  }
  return failed > 0
    ? { removed: true, warning: failed_removals_text(name, failed) }
    : { removed: true };
}
