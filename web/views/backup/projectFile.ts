// The project menu's "Export project file" and the add menu's "Import project".
import { useBoard } from '../../board/board';
import type { Board, Id } from '../../board/types';
import { api, deliverSaved, errorText, hasHost, pickExportPath, pickOpenPath } from '../../ipc/ipc';
import { openProject } from '../../ui/navigation/openProject';
import { projectFileName } from './backupText';

const st = () => useBoard.getState();
const say = (text: string) => st().say(text);

export async function exportProjectFlow(board: Pick<Board, 'id' | 'name'>): Promise<void> {
  if (!hasHost()) {
    console.warn('Export needs the desktop app.');
    return;
  }
  if (st().boardId !== board.id || !st().bundle) await openProject(board.id);
  let dest: string | null;
  try {
    dest = await pickExportPath(projectFileName(board.name));
  } catch (e) {
    say(errorText(e));
    return;
  }
  if (!dest) {
    say('Export cancelled — nothing was saved');
    return;
  }
  let shown: string;
  try {
    await api.exportProject(board.id, dest);
    shown = await deliverSaved(dest);
  } catch (e) {
    say(errorText(e));
    return;
  }
  window.dispatchEvent(new CustomEvent('velora:docs-changed'));
  say(`Exported → ${shown}`);
}

export async function importProjectFlow(): Promise<void> {
  let id: Id;
  try {
    const src = await pickOpenPath();
    if (!src) return;
    id = (await api.importProject(src)) as Id;
  } catch (e) {
    say(errorText(e));
    return;
  }
  await st().refreshBoards();
  await openProject(id);
  say('Project imported');
}
