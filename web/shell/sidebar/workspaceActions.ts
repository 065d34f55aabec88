// What the workspace picker does: choose, create, rename, change who sees, and delete a
// workspace; and the refresh that keeps the current workspace while the user is still in it.
import { useBoard } from '../../board/board';
import { errorText } from '../../ipc/ipc';
import {
  type Workspace,
  create_workspace,
  default_workspace,
  delete_workspace,
  rename_workspace,
  set_current_workspace,
  set_workspace_visibility,
} from '../../team-server/workspaces';
import { choice, confirm, prompt } from '../../ui/Dialog';
import { curly } from './logic';

const st = () => useBoard.getState();
const say = (text: string) => st().say(text);

function fire(name: string, detail?: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

export function name_used(list: readonly Workspace[], name: string, except?: string): boolean {
  const n = name.trim().toLowerCase();
  return list.some((w) => w.id !== except && w.name.trim().toLowerCase() === n);
}

export function already_exists_text(name: string): string {
  return 'A workspace named ' + curly(name.trim()) + ' already exists';
}

/** Makes the workspace current and shows its page. */
export function choose_workspace(id: string): void {
  set_current_workspace(id);
  fire('velora:workspace-current', id);
  fire('velora:ws-current');
  st().setView('space');
  void st().refreshBoards();
}

export async function new_workspace_flow(list: readonly Workspace[]): Promise<void> {
  const name = await prompt('New workspace', '', {
    label: 'Workspace name',
    confirmText: 'Create',
  });
  if (name === null || name.trim() === '') return;
  if (name_used(list, name)) return say(already_exists_text(name));
  const vis = await choice(
    'Who can see this workspace?',
    [
      {
        id: 'private',
        name: 'Private',
        icon: '🔒',
        blurb: 'Only members you add. Nobody else can find it or see that it exists.',
      },
      {
        id: 'public',
        name: 'Visible to everyone',
        icon: '🌐',
        blurb:
          'Anyone in the company can open it and read its projects. Editing still has to be granted.',
      },
    ],
    {
      body: 'You are the owner either way, and you can change this at any time from the workspace menu.',
    },
  );
  if (vis !== 'private' && vis !== 'public') return;
  try {
    const id = await create_workspace(name, vis);
    choose_workspace(id);
    say('Workspace ' + curly(name.trim()) + ' created — you are its owner');
  } catch (e) {
    say('Could not create the workspace: ' + errorText(e));
  }
}

export async function rename_workspace_flow(ws: Workspace, list: readonly Workspace[]) {
  const name = await prompt('Rename workspace', ws.name, { label: 'Workspace name' });
  if (name === null || name.trim() === '' || name.trim() === ws.name) return;
  if (name_used(list, name, ws.id)) return say(already_exists_text(name));
  try {
    await rename_workspace(ws.id, name);
    say('Workspace renamed');
  } catch (e) {
    say('Could not rename: ' + errorText(e));
  }
}

export async function visibility_flow(ws: Workspace): Promise<void> {
  const toPublic = ws.visibility !== 'public';
  const sure = await confirm('Make ' + curly(ws.name) + (toPublic ? ' public?' : ' private?'), {
    body: toPublic
      ? 'Everyone in the company will be able to find and open this workspace. Permissions set on individual boards inside it still apply.'
      : 'Only members of this workspace will be able to see it. People already added keep their access.',
    confirmText: toPublic ? 'Make public' : 'Make private',
  });
  if (!sure) return;
  try {
    await set_workspace_visibility(ws.id, toPublic ? 'public' : 'private');
    say(toPublic ? 'Workspace is now public' : 'Workspace is now private');
  } catch (e) {
    say('Could not change visibility: ' + errorText(e));
  }
}

export async function delete_workspace_flow(ws: Workspace, list: readonly Workspace[]) {
  const sure = await confirm('Delete workspace ' + curly(ws.name) + '?', {
    body: 'Every project inside this workspace is deleted with it, for everyone. This cannot be undone.',
    confirmText: 'Delete workspace',
    danger: true,
  });
  if (!sure) return;
  try {
    const n = await delete_workspace(ws.id);
    const fallback = default_workspace(list.filter((w) => w.id !== ws.id));
    set_current_workspace(fallback?.id ?? '');
    fire('velora:workspace-current', fallback?.id ?? '');
    fire('velora:ws-current');
    await st().refreshBoards();
    say(
      'Workspace ' +
        curly(ws.name) +
        ' deleted' +
        (n > 0 ? ' with ' + n + (n === 1 ? ' project' : ' projects') : ''),
    );
  } catch (e) {
    say('Could not delete the workspace: ' + errorText(e));
  }
}

export function manages(ws: Workspace): boolean {
  return ws.can_manage || ws.role === 'owner' || ws.role === 'admin';
}

/** Opens the sharing and permissions dialog for a project. */
export function open_permissions(b: { id: string; name: string; icon?: string | null }): void {
  const visibility = (b as { visibility?: unknown }).visibility;
  fire('velora:open-project-permissions', {
    boardId: b.id,
    boardName: b.name,
    icon: b.icon ?? '',
    visibility: typeof visibility === 'string' ? visibility : '',
  });
}
