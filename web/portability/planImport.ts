// Creating a board (or a group on the open board) from a plan and its mapping, strictly in plan
// order through the ordinary commands. What was made before a failure stays.
import { api, errorText } from '../ipc/ipc';
import { baseName, cellValueFor, importFields, type ImportMapping } from './importMapping';
import type { ProjectPlan } from './plan';

/** The commands the import uses; the command client's by default. */
export type ImportBackend = Pick<
  typeof api,
  'createBoard' | 'createGroup' | 'createColumn' | 'createItem' | 'setCell' | 'setDependency'
>;

export interface ImportTarget {
  plan: ProjectPlan;
  mapping: ImportMapping;
  fileName: string;
  /** The board open in a board view, if any. */
  currentBoardId: string | null;
}

export interface ImportOutcome {
  boardId: string;
  createdBoard: boolean;
  items: number;
  values: number;
  columns: number;
  links: number;
}

export function importNotice(o: ImportOutcome): string {
  return (
    `Imported ${o.items} items, ${o.values} values across ${o.columns} columns` +
    (o.links > 0 ? `, ${o.links} links` : '') +
    (o.createdBoard ? ' into a new project' : '')
  );
}

export const importFailure = (e: unknown) => `MS Project import failed: ${errorText(e)}`;

const idOf = (v: unknown): string => {
  if (typeof v === 'string' && v) return v;
  throw new Error('the backend did not answer with an id');
};

export async function runPlanImport(
  { plan, mapping, fileName, currentBoardId }: ImportTarget,
  backend: ImportBackend = api,
): Promise<ImportOutcome> {
  const names = new Set<string>();
  for (const t of plan.tasks) for (const n of t.assignees ?? []) names.add(n);
  const options = [...names].sort();

  const useCurrent = mapping.dest === 'current' && currentBoardId !== null;
  const boardId = useCurrent
    ? currentBoardId
    : idOf(
        await backend.createBoard(
          mapping.boardName.trim() || baseName(fileName),
          '📊',
          'project',
          false,
        ),
      );
  const groupId = idOf(
    await backend.createGroup(boardId, mapping.groupTitle.trim() || 'Imported plan'),
  );

  const columns: { key: (typeof importFields)[number]['key']; id: string; kind: string }[] = [];
  for (const f of importFields) {
    const choice = mapping.fields[f.key];
    if (choice.mode === 'skip') continue;
    if (choice.mode === 'existing') {
      columns.push({ key: f.key, id: choice.columnId, kind: choice.kind });
      continue;
    }
    const settings: Record<string, unknown> = { ...f.settings };
    if (f.key === 'assignees' && (choice.kind === 'tags' || choice.kind === 'dropdown')) {
      settings.options = options;
    }
    const id = idOf(
      await backend.createColumn(boardId, choice.title.trim() || f.title, choice.kind, settings),
    );
    columns.push({ key: f.key, id, kind: choice.kind });
  }

  // The most recent item at each outline level, for rebuilding the hierarchy.
  const lastAtLevel: string[] = [];
  const itemOf = new Map<string, string>();
  let values = 0;
  for (const task of plan.tasks) {
    let parent: string | null = null;
    const level = Math.max(1, Math.round(task.outlineLevel));
    if (mapping.makeParents && level > 1) parent = lastAtLevel[level - 2] ?? null;
    const id = idOf(await backend.createItem(boardId, groupId, task.name, parent));
    itemOf.set(task.id, id);
    if (mapping.makeParents) {
      lastAtLevel.length = Math.min(lastAtLevel.length, level - 1);
      lastAtLevel[level - 1] = id;
    }
    for (const c of columns) {
      const value = cellValueFor(c.kind, c.key, task);
      if (value === null || value === undefined) continue;
      await backend.setCell(id, c.id, value, boardId);
      values++;
    }
  }

  let links = 0;
  if (mapping.makeLinks) {
    for (const link of plan.deps) {
      const pred = itemOf.get(link.predId);
      const succ = itemOf.get(link.succId);
      if (!pred || !succ) continue;
      try {
        await backend.setDependency(pred, succ, link.type, link.lagDays);
        links++;
      } catch {
        // The backend takes whole days of lag only; such a link is left out.
      }
    }
  }

  return {
    boardId,
    createdBoard: !useCurrent,
    items: plan.tasks.length,
    values,
    columns: columns.length,
    links,
  };
}
