// The one-shot session keys other pages leave for the tasks page, and the way these pages open
// a project or an item.
import { useBoard } from '../../board/board';
import { normalise_priority, type Task } from '../../team-server/bulletinRecords';
import { taskFilterOf, type TaskFilter } from './bulletinRules';

function take(key: string): string | null {
  try {
    const v = sessionStorage.getItem(key);
    sessionStorage.removeItem(key);
    return v;
  } catch {
    return null;
  }
}

export interface TaskOpening {
  completed: boolean | null;
  filter: TaskFilter | null;
  /** A task to open in the editor: prefilled, or empty. */
  draft: Partial<Task> | null;
  openId: string | null;
}

export function takeTaskOpening(): TaskOpening {
  const done = take('velora.task-done');
  const filter = take('velora.task-filter');
  const prefilled = take('velora.task-new');
  const blank = take('velora.newTask');
  const openId = take('velora.task-open');
  let draft: Partial<Task> | null = null;
  if (prefilled) {
    try {
      const raw = JSON.parse(prefilled) as Partial<Task>;
      if (raw && typeof raw === 'object')
        draft = { ...raw, priority: normalise_priority(raw.priority) };
    } catch {
      draft = null;
    }
  }
  if (!draft && blank === '1') draft = {};
  return {
    completed: done === '1' ? true : done === '0' ? false : null,
    filter: filter === null ? null : taskFilterOf(filter),
    draft,
    openId: openId || null,
  };
}

export async function openProject(boardId: string, itemId?: string | null): Promise<void> {
  const s = useBoard.getState();
  await s.loadBoard(boardId);
  useBoard.getState().setView('table');
  if (itemId) useBoard.getState().setOpenItem(itemId);
}
