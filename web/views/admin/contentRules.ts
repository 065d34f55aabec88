// The company's workspaces and projects as the administration page lists them: read from the
// content directory whatever shape a field arrives in, and the projects' filter and order.

export interface AdminWorkspace {
  id: string;
  name: string;
  icon: string | null;
  visibility: 'public' | 'private';
  is_default: boolean;
  archived: boolean;
  owner_id: string | null;
  owner_name: string | null;
  owner_email: string | null;
  owner_active: boolean;
  members: number;
  projects: number;
}

export interface AdminProject {
  id: string;
  name: string;
  icon: string | null;
  workspace_name: string;
  visibility: string;
  owner_id: string | null;
  owner_name: string | null;
  owner_email: string | null;
  owner_active: boolean;
  items: number;
  members: number;
  archived: boolean;
  deleted: boolean;
  orphaned: boolean;
  updated_at: number | null;
}

export interface Checkout {
  id: string;
  user: string;
  note: string;
  since: number | null;
  expires_at: number | null;
}

export type ProjectShow = 'all' | 'orphaned' | 'private';

type Raw = Record<string, unknown>;
const records = (v: unknown): Raw[] =>
  Array.isArray(v) ? v.filter((r): r is Raw => !!r && typeof r === 'object') : [];
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const opt = (v: unknown): string | null =>
  typeof v === 'string' && v !== '' ? v : typeof v === 'number' ? String(v) : null;
const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** A team-server time in ms: values below 10^12 are seconds. */
export function ms_of(v: unknown): number | null {
  if (typeof v !== 'number' || !Number.isFinite(v)) return null;
  return v < 1e12 ? v * 1000 : v;
}

export function normalise_workspaces(raw: unknown): AdminWorkspace[] {
  return records((raw as { workspaces?: unknown })?.workspaces)
    .map((w) => ({
      id: String(w.id ?? ''),
      name: text(w.name),
      icon: opt(w.icon),
      visibility: w.visibility === 'public' ? ('public' as const) : ('private' as const),
      is_default: w.is_default === true,
      archived: w.archived === true,
      owner_id: opt(w.owner_id),
      owner_name: opt(w.owner_name),
      owner_email: opt(w.owner_email),
      owner_active: w.owner_active === true,
      members: count(w.members),
      projects: count(w.projects),
    }))
    .filter((w) => !w.archived);
}

export function normalise_projects(raw: unknown): AdminProject[] {
  return records((raw as { boards?: unknown })?.boards).map((b) => ({
    id: String(b.id ?? ''),
    name: text(b.name),
    icon: opt(b.icon),
    workspace_name: text(b.workspace_name),
    visibility: text(b.visibility),
    owner_id: opt(b.owner_id),
    owner_name: opt(b.owner_name),
    owner_email: opt(b.owner_email),
    owner_active: b.owner_active === true,
    items: count(b.items),
    members: count(b.members),
    archived: b.archived === true,
    deleted: b.deleted === true,
    orphaned: b.orphaned === true,
    updated_at: ms_of(b.updated_at),
  }));
}

/** The server names a check-out's holder, note and start in either of two spellings. */
export function normalise_checkouts(raw: unknown): Checkout[] {
  return records((raw as { checkouts?: unknown })?.checkouts).map((k) => ({
    id: String(k.id ?? ''),
    user: text(k.user) || text(k.user_name),
    note: text(k.note) || text(k.purpose),
    since: ms_of(k.since ?? k.created_at),
    expires_at: ms_of(k.expires_at),
  }));
}

export function overdue(k: Checkout, now: number = Date.now()): boolean {
  return k.expires_at !== null && k.expires_at < now;
}

/** The projects in the directory's order, each with the text its search looks in. */
export interface ProjectIndex {
  order: AdminProject[];
  text: string[];
}

/**
 * Orphaned first, then the newest change first. Made once per list: a keystroke then only
 * compares, instead of sorting and lower-casing every project again.
 */
export function project_index(list: AdminProject[]): ProjectIndex {
  const order = list
    .slice()
    .sort(
      (a, b) =>
        Number(b.orphaned) - Number(a.orphaned) || (b.updated_at ?? 0) - (a.updated_at ?? 0),
    );
  const text = order.map((p) =>
    [p.name, p.workspace_name, p.owner_name ?? '', p.owner_email ?? ''].join('\0').toLowerCase(),
  );
  return { order, text };
}

/** What the choice and the search allow, in the directory's order. */
export function shown_in(index: ProjectIndex, show: ProjectShow, search: string): AdminProject[] {
  const needle = search.trim().toLowerCase();
  if (show === 'all' && !needle) return index.order;
  const kept: AdminProject[] = [];
  const { order, text } = index;
  for (let i = 0; i < order.length; i++) {
    const p = order[i];
    if (show === 'orphaned' && !p.orphaned) continue;
    if (show === 'private' && p.visibility !== 'private') continue;
    if (needle && !text[i].includes(needle)) continue;
    kept.push(p);
  }
  return kept;
}

export function shown_projects(list: AdminProject[], show: ProjectShow, search: string) {
  return shown_in(project_index(list), show, search);
}

/** The owner as a table shows them: name, else address, else "—". */
export function owner_label(o: { owner_name: string | null; owner_email: string | null }) {
  return o.owner_name || o.owner_email || '—';
}

const VISIBILITY: Record<string, string> = {
  private: 'Private',
  workspace: 'Workspace',
  company: 'Everyone',
};
export function visibility_label(v: string): string {
  return VISIBILITY[v] ?? (v || '—');
}
