// The workspace a new board goes to, and the current workspace the board list is narrowed to.

import { local_get, local_set } from '../localKeys';
import { server_request } from '../serverRequest';
import { ServerError } from '../serverError';
import { WORKSPACE_KEY, session_token } from '../serverUser';
import { id_of, is_obj, list_of, text, type Obj } from './args';
import type { Send } from './route';

export const NO_WORKSPACE_TEXT =
  'You are not a member of any workspace yet. Ask an administrator to add you to one.';

/** The current workspace's id; empty when none is chosen or nobody is signed in. */
export function current_workspace(): string {
  return session_token() ? (local_get(WORKSPACE_KEY) ?? '') : '';
}

export function set_current_workspace(id: string): void {
  local_set(WORKSPACE_KEY, id);
}

export async function list_workspaces(): Promise<Obj[]> {
  return list_of(await server_request('GET', '/api/workspaces'), 'workspaces').filter(
    is_obj,
  ) as Obj[];
}

/** The current workspace when the user is still in it, else the first one, made current. */
export async function ensure_workspace(): Promise<Obj> {
  const spaces = await list_workspaces();
  if (spaces.length === 0) throw new ServerError(NO_WORKSPACE_TEXT, 403);
  const current = current_workspace();
  const kept = current ? spaces.find((w) => text(w.id) === current) : undefined;
  if (kept) return kept;
  set_current_workspace(text(spaces[0].id));
  return spaces[0];
}

export async function create_server_board(
  workspaceId: string,
  name: string,
  seed = true,
  icon?: string,
  visibility?: string,
  send: Send = server_request,
  details: { description?: string; color?: string } = {},
): Promise<string> {
  const body: Obj = { workspace_id: workspaceId, name, seed, icon };
  if (visibility !== undefined && visibility !== null) body.visibility = visibility;
  // The project's details travel with it, so every member sees them.
  if (details.description) body.description = details.description;
  if (details.color) body.color = details.color;
  return id_of(await send('POST', '/api/boards', body));
}
