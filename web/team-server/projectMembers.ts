// Who is on a project and with which role, who can find it, and requests for edit access.

import { record_board_access, current_board_role } from './routing/boardState';
import { last_server_board } from './serverRequest';
import { server_request } from './serverRequest';

export type ProjectVisibility = 'private' | 'workspace' | 'company';

export interface ProjectMember {
  user_id: string;
  name: string;
  role: string;
}

export interface AccessRequest {
  id: string;
  user_name: string;
  want_role: string;
  board_id: string;
  board_name: string;
  note: string;
  status: string;
}

export const MEMBER_ROLE_LABELS: Record<string, string> = {
  viewer: 'Can view',
  editor: 'Can edit',
  admin: 'Can manage',
  owner: 'Owner',
};

export function role_label(role: string): string {
  return MEMBER_ROLE_LABELS[role] ?? role;
}

const enc = encodeURIComponent;

function text(v: unknown): string {
  return typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
}

/** A list read as the reply itself or under the given key. */
export function list_under(reply: unknown, key: string): unknown[] {
  if (Array.isArray(reply)) return reply;
  const v = reply && typeof reply === 'object' ? (reply as Record<string, unknown>)[key] : null;
  return Array.isArray(v) ? v : [];
}

export async function project_members(boardId: string): Promise<{
  members: ProjectMember[];
  your_role: string;
  can_manage: boolean;
}> {
  const r = await server_request<Record<string, unknown>>(
    'GET',
    '/api/boards/' + enc(boardId) + '/members',
  );
  return {
    members: list_under(r, 'members').map((raw) => {
      const m = (raw ?? {}) as Record<string, unknown>;
      return { user_id: text(m.user_id ?? m.id), name: text(m.name), role: text(m.role) };
    }),
    your_role: text(r?.your_role),
    can_manage: r?.can_manage === true,
  };
}

export async function set_project_member(boardId: string, userId: string, role: string) {
  await server_request('POST', '/api/boards/' + enc(boardId) + '/members', {
    user_id: userId,
    role,
  });
}

export async function remove_project_member(boardId: string, userId: string) {
  await server_request('DELETE', '/api/boards/' + enc(boardId) + '/members/' + enc(userId));
}

export function members_changed(boardId: string): void {
  window.dispatchEvent(new CustomEvent('velora:board-members-changed', { detail: { boardId } }));
}

export async function set_project_visibility(boardId: string, visibility: ProjectVisibility) {
  await server_request('PATCH', '/api/boards/' + enc(boardId), { visibility });
  if (last_server_board() === boardId) record_board_access(current_board_role(), visibility);
  members_changed(boardId);
}

export async function request_edit_access(boardId: string, note: string) {
  await server_request('POST', '/api/boards/' + enc(boardId) + '/access-requests', {
    want_role: 'editor',
    note,
  });
}

function request_of(raw: unknown): AccessRequest {
  const r = (raw ?? {}) as Record<string, unknown>;
  return {
    id: text(r.id),
    user_name: text(r.user_name),
    want_role: text(r.want_role),
    board_id: text(r.board_id),
    board_name: text(r.board_name),
    note: text(r.note),
    status: text(r.status),
  };
}

export async function access_requests(): Promise<AccessRequest[]> {
  return list_under(await server_request('GET', '/api/access-requests'), 'requests').map(
    request_of,
  );
}

export async function my_access_requests(): Promise<AccessRequest[]> {
  return list_under(await server_request('GET', '/api/access-requests/mine'), 'requests').map(
    request_of,
  );
}

export async function answer_access_request(id: string, grant: boolean) {
  await server_request('PATCH', '/api/access-requests/' + enc(id), { grant });
}
