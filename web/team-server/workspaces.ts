// Workspaces on the team server: the list, one workspace and its members, and the changes a
// manager makes; the current workspace the user works in, kept while signed in.

import { current_workspace, set_current_workspace } from './routing/workspace';
import { server_request } from './serverRequest';

export { current_workspace, set_current_workspace };

export type WorkspaceVisibility = 'private' | 'public';

export interface Workspace {
  id: string;
  name: string;
  icon?: string;
  color?: string;
  is_default: boolean;
  visibility: WorkspaceVisibility;
  description: string;
  cover: string | null;
  role: string;
  can_manage: boolean;
  member?: boolean;
}

export interface WorkspaceMember {
  id: string;
  name: string;
  email: string;
  role: string;
}

function text(v: unknown): string {
  return typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
}

const enc = encodeURIComponent;

export function normalise_workspace(raw: unknown, askedId = ''): Workspace {
  const r = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const w: Workspace = {
    id: text(r.id) || askedId,
    name: text(r.name),
    is_default: r.is_default === true,
    visibility: r.visibility === 'public' ? 'public' : 'private',
    description: typeof r.description === 'string' ? r.description : '',
    cover: typeof r.cover === 'string' ? r.cover : null,
    role: text(r.role) || 'viewer',
    can_manage: r.can_manage === true,
  };
  if (text(r.icon)) w.icon = text(r.icon);
  if (text(r.color)) w.color = text(r.color);
  if (typeof r.member === 'boolean') w.member = r.member;
  return w;
}

export function normalise_member(raw: unknown): WorkspaceMember {
  const r = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  return {
    id: text(r.id ?? r.user_id),
    name: text(r.name) || '?',
    email: text(r.email),
    role: text(r.role) || 'viewer',
  };
}

function list_of(reply: unknown, key: string): unknown[] {
  if (Array.isArray(reply)) return reply;
  const v = reply && typeof reply === 'object' ? (reply as Record<string, unknown>)[key] : null;
  return Array.isArray(v) ? v : [];
}

export async function list_workspaces(): Promise<Workspace[]> {
  const reply = await server_request('GET', '/api/workspaces');
  return list_of(reply, 'workspaces').map((w) => normalise_workspace(w));
}

export async function get_workspace(id: string): Promise<Workspace> {
  return normalise_workspace(await server_request('GET', '/api/workspaces/' + enc(id)), id);
}

export async function workspace_members(
  id: string,
): Promise<{ members: WorkspaceMember[]; can_manage: boolean }> {
  const reply = await server_request<Record<string, unknown>>(
    'GET',
    '/api/workspaces/' + enc(id) + '/members',
  );
  return {
    members: list_of(reply, 'members').map(normalise_member),
    can_manage: reply?.can_manage === true,
  };
}

export async function update_workspace(id: string, changes: Record<string, unknown>) {
  await server_request('PATCH', '/api/workspaces/' + enc(id), changes);
}

export async function set_workspace_member(id: string, userId: string, role: string) {
  await server_request('POST', '/api/workspaces/' + enc(id) + '/members', {
    user_id: userId,
    role,
  });
}

export async function remove_workspace_member(id: string, userId: string) {
  await server_request('DELETE', '/api/workspaces/' + enc(id) + '/members/' + enc(userId));
}

function workspaces_changed(): void {
  window.dispatchEvent(new CustomEvent('velora:workspaces-changed'));
}

/** Creates a workspace; answers its id, read at the top or under `workspace`. */
export async function create_workspace(
  name: string,
  visibility: WorkspaceVisibility,
): Promise<string> {
  const reply = await server_request<Record<string, unknown>>('POST', '/api/workspaces', {
    name: name.trim(),
    icon: '🏢',
    visibility,
  });
  const nested = reply?.workspace as Record<string, unknown> | undefined;
  const id = text(reply?.id) || text(nested?.id);
  workspaces_changed();
  return id;
}

export async function rename_workspace(id: string, name: string) {
  await update_workspace(id, { name: name.trim() });
  workspaces_changed();
}

export async function set_workspace_visibility(id: string, visibility: WorkspaceVisibility) {
  await update_workspace(id, { visibility });
  workspaces_changed();
}

/** Deletes the workspace with its projects; answers how many projects went with it. */
export async function delete_workspace(id: string): Promise<number> {
  const reply = await server_request<Record<string, unknown>>(
    'DELETE',
    '/api/workspaces/' + enc(id),
  );
  workspaces_changed();
  const n = reply?.deleted_boards;
  return typeof n === 'number' ? n : 0;
}

/** The default workspace: the one marked so, else the first. */
export function default_workspace(list: readonly Workspace[]): Workspace | null {
  return list.find((w) => w.is_default) ?? list[0] ?? null;
}

/** After the list is read again: keep the current workspace while it is listed, else the default. */
export function settle_current_workspace(list: readonly Workspace[]): string {
  const now = current_workspace();
  if (now && list.some((w) => w.id === now)) return now;
  const next = default_workspace(list)?.id ?? '';
  set_current_workspace(next);
  if (next !== now)
    window.dispatchEvent(new CustomEvent('velora:workspace-current', { detail: next }));
  return next;
}
