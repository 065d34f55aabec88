// The workspace page's rules with no UI: cover sizing and encoding, people's tiles, what the
// head says, who can be invited and the projects shown.
import type { Person } from '../../team-server/people';
import type { Workspace, WorkspaceMember } from '../../team-server/workspaces';

export const COVER_MAX_WIDTH = 1600;
export const COVER_MAX_CHARS = 1_400_000;

/** The size an uploaded cover is drawn at: at most 1600 wide, height in proportion. */
export function cover_size(w: number, h: number): { w: number; h: number } {
  if (w <= COVER_MAX_WIDTH) return { w, h };
  return { w: COVER_MAX_WIDTH, h: Math.round((h * COVER_MAX_WIDTH) / w) };
}

/** Encodes at 0.82, lowering the quality by 0.12 while too long and above 0.4. */
export function encode_cover(encode: (quality: number) => string): string {
  let q = 0.82;
  let out = encode(q);
  while (out.length > COVER_MAX_CHARS && q > 0.4) {
    q = Math.round((q - 0.12) * 100) / 100;
    out = encode(q);
  }
  return out;
}

export function tile_initials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean).slice(0, 2);
  const out = words.map((w) => Array.from(w)[0].toUpperCase()).join('');
  return out || '?';
}

export const ROLE_LABELS: Record<string, string> = {
  viewer: 'Can view',
  editor: 'Can edit',
  owner: 'Owner',
};

/** The role choices for a member: the three roles, and the member's own when it is another. */
export function role_options(role: string): { value: string; label: string }[] {
  const base = Object.entries(ROLE_LABELS).map(([value, label]) => ({ value, label }));
  return role in ROLE_LABELS ? base : [...base, { value: role, label: role }];
}

export function head_line(ws: Workspace, isMember: boolean): string {
  const vis = ws.visibility === 'public' ? '🌐 Public' : '🔒 Private';
  const who = isMember
    ? 'You are ' + ws.role
    : ws.can_manage
      ? 'Not a member · you can manage it as a company admin'
      : 'Not a member · viewing because it is public';
  return vis + ' · ' + who;
}

export function invite_hint_shown(ws: Workspace, canManage: boolean, members: number): boolean {
  return canManage && ws.visibility !== 'public' && members <= 1;
}

export function is_owner(ws: Workspace): boolean {
  return ws.role.toLowerCase() === 'owner';
}

export function plural(n: number, word: string): string {
  return n + ' ' + word + (n === 1 ? '' : 's');
}

/** People who may be invited: not members, matching the search, connections first. */
export function invite_candidates(
  people: readonly Person[],
  members: readonly WorkspaceMember[],
  search: string,
): Person[] {
  const inside = new Set(members.map((m) => m.id));
  const q = search.trim().toLowerCase();
  return people
    .filter((p) => !inside.has(p.id) && p.name.toLowerCase().includes(q))
    .sort((a, b) => {
      const ca = a.connection === 'connected' ? 0 : 1;
      const cb = b.connection === 'connected' ? 0 : 1;
      return ca - cb || a.name.localeCompare(b.name);
    })
    .slice(0, 8);
}

export interface SpaceBoard {
  id: string;
  name: string;
  icon?: string;
  visibility?: string;
  description?: string;
  workspace_id?: string;
  archived?: number | boolean;
}

export function boards_of_space(boards: readonly SpaceBoard[], wsId: string): SpaceBoard[] {
  return boards.filter((b) => !b.archived && b.workspace_id === wsId);
}

export function access_label(visibility: string | undefined): string {
  return visibility === 'private' ? 'Private' : visibility === 'company' ? 'Everyone' : 'Workspace';
}
