// Who an administrator may change on the People tab. The team server enforces the same rules;
// these only decide what the page offers.

export const ROLES = ['viewer', 'commenter', 'editor', 'admin', 'owner'] as const;

export interface Person {
  id: string;
  name: string;
  email: string;
  role: string;
  status: string;
  created_at: number | null;
  last_seen_at: number | null;
}

export interface Me {
  id: string;
  role: string;
}

/** "Viewer"; "—" for no role. */
export function role_label(role: string): string {
  return role ? role[0].toUpperCase() + role.slice(1) : '—';
}

/** The roles an administrator may hand out: owner only by an owner. */
export function roles_offered(me: Me): string[] {
  return ROLES.filter((r) => r !== 'owner' || me.role === 'owner');
}

export function active_owner_count(people: Person[]): number {
  return people.filter((p) => p.role === 'owner' && p.status === 'active').length;
}

/** `owners`: the active owners' count (counted once per list, not once per row). */
export function row_editable(p: Person, me: Me, owners: number): boolean {
  if (p.id === me.id) return false;
  if (p.role === 'owner' && owners <= 1) return false;
  return me.role === 'owner' || p.role !== 'owner';
}

export function can_remove(p: Person, me: Me, owners: number): boolean {
  return (
    row_editable(p, me, owners) &&
    p.role !== 'owner' &&
    p.status !== 'removed' &&
    (p.role !== 'admin' || me.role === 'owner')
  );
}

export function status_label(status: string): string {
  if (status === 'active') return 'Active';
  if (status === 'pending') return 'Waiting for approval';
  return 'Suspended';
}

export function normalise_people(raw: unknown): Person[] {
  const list = (raw as { users?: unknown })?.users;
  if (!Array.isArray(list)) return [];
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  const time = (v: unknown) => (typeof v === 'number' ? v : null);
  return list
    .filter((u): u is Record<string, unknown> => !!u && typeof u === 'object')
    .map((u) => ({
      id: String(u.id ?? ''),
      name: text(u.name),
      email: text(u.email),
      role: text(u.role),
      status: text(u.status),
      created_at: time(u.created_at),
      last_seen_at: time(u.last_seen_at),
    }));
}

/** The question asked before a person is suspended. */
export function suspend_question(p: Person): { title: string; body: string } {
  return {
    title: 'Suspend ' + (p.name.trim() || p.email) + '?',
    body:
      'They are signed out on every computer at once and cannot sign in until you reactivate ' +
      'them. Their projects, posts and messages stay as they are.',
  };
}
