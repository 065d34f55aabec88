// The people operations: the company's people with the user's connection to each, requests
// and answers, and what the user shares with someone. While not signed in a small local
// stand-by store answers instead.

import { local_get, local_set } from './localKeys';
export { remove_project_member } from './projectMembers';
import { ServerError } from './serverError';
import { server_request } from './serverRequest';
import { is_signed_in } from './serverUser';

export type Connection = 'none' | 'outgoing' | 'incoming' | 'connected' | 'declined' | 'blocked';
export type RespondAction = 'accept' | 'decline' | 'block' | 'remove';

export interface Person {
  id: string;
  name: string;
  role: string;
  connection: Connection;
  email?: string;
  avatar?: string;
}

export interface PeopleSummary {
  threads: number;
  pending_requests: number;
  connections: number;
}

export interface SharedWith {
  projects: { id: string; name: string }[];
  other_projects: number;
  open_tasks: number;
}

export const PEOPLE_KEY = 'velora.nexa.people';
export const LINKS_KEY = 'velora.nexa.links';
const THREADS_KEY = 'velora.nexa.threads';

const CONNECTIONS: readonly Connection[] = [
  'none',
  'outgoing',
  'incoming',
  'connected',
  'declined',
  'blocked',
];

function read_json(key: string): unknown {
  const text = local_get(key);
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function as_connection(v: unknown): Connection {
  return CONNECTIONS.includes(v as Connection) ? (v as Connection) : 'none';
}

function text(v: unknown): string {
  return typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
}

function count(v: unknown): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

/** One person of a reply or of the stand-by store, with a connection read as given. */
export function person_of(raw: unknown, connection?: unknown): Person | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  const id = text(r.id);
  if (id === '') return null;
  const p: Person = {
    id,
    name: text(r.name),
    role: text(r.role),
    connection: as_connection(connection ?? r.connection),
  };
  if (text(r.email)) p.email = text(r.email);
  if (text(r.avatar)) p.avatar = text(r.avatar);
  return p;
}

function local_links(): Record<string, Connection> {
  const raw = read_json(LINKS_KEY);
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return {};
  const out: Record<string, Connection> = {};
  for (const [k, v] of Object.entries(raw as Record<string, unknown>)) out[k] = as_connection(v);
  return out;
}

function set_local_link(userId: string, state: Connection): void {
  const links = local_links();
  links[userId] = state;
  local_set(LINKS_KEY, JSON.stringify(links));
}

function local_people(): Person[] {
  const raw = read_json(PEOPLE_KEY);
  if (!Array.isArray(raw)) return [];
  const links = local_links();
  const out: Person[] = [];
  for (const r of raw) {
    const id = r && typeof r === 'object' ? text((r as Record<string, unknown>).id) : '';
    const p = person_of(r, links[id] ?? 'none');
    if (p) out.push(p);
  }
  return out;
}

function changed(): void {
  if (typeof window === 'undefined') return;
  for (const name of ['velora:nexa-changed', 'velora:friends-changed', 'velora:server-changed']) {
    window.dispatchEvent(new CustomEvent(name));
  }
}

export async function list_people(): Promise<Person[]> {
  if (!is_signed_in()) return local_people();
  const reply = await server_request<{ people?: unknown }>('GET', '/api/nexa/people');
  const list = Array.isArray(reply?.people) ? reply.people : [];
  return list.map((r) => person_of(r)).filter((p): p is Person => p !== null);
}

export async function request_connection(userId: string): Promise<void> {
  if (!is_signed_in()) {
    set_local_link(userId, 'outgoing');
  } else {
    await server_request('POST', '/api/nexa/connections', { user_id: userId });
  }
  changed();
}

export async function respond_connection(userId: string, action: RespondAction): Promise<void> {
  if (!is_signed_in()) {
    set_local_link(
      userId,
      action === 'accept' ? 'connected' : action === 'block' ? 'blocked' : 'declined',
    );
  } else {
    await server_request('POST', '/api/nexa/connections/respond', { user_id: userId, action });
  }
  changed();
}

export async function people_summary(): Promise<PeopleSummary> {
  if (!is_signed_in()) {
    const people = local_people();
    const threads = read_json(THREADS_KEY);
    return {
      threads: Array.isArray(threads) ? threads.length : 0,
      pending_requests: people.filter((p) => p.connection === 'incoming').length,
      connections: people.filter((p) => p.connection === 'connected').length,
    };
  }
  const r = await server_request<Record<string, unknown>>('GET', '/api/nexa/summary');
  return {
    threads: count(r?.threads),
    pending_requests: count(r?.pending_requests),
    connections: count(r?.connections),
  };
}

export async function shared_with(userId: string): Promise<SharedWith> {
  const none: SharedWith = { projects: [], other_projects: 0, open_tasks: 0 };
  if (!is_signed_in()) return none;
  const r = await server_request<Record<string, unknown>>(
    'GET',
    '/api/nexa/shared/' + encodeURIComponent(userId),
  );
  const projects = Array.isArray(r?.projects) ? r.projects : [];
  return {
    projects: projects
      .map((p) => ({ id: text(p?.id), name: text(p?.name) }))
      .filter((p) => p.id !== ''),
    other_projects: count(r?.other_projects),
    open_tasks: count(r?.open_tasks),
  };
}

/** Every known person's name by id; empty when the list cannot be read. */
export async function names_by_id(): Promise<Record<string, string>> {
  try {
    const out: Record<string, string> = {};
    for (const p of await list_people()) out[p.id] = p.name;
    return out;
  } catch {
    return {};
  }
}

/** The failure text of a people call, or the given fall-back. */
export function failure_message(e: unknown, fallback: string): string {
  if (e instanceof ServerError || e instanceof Error) return e.message || fallback;
  return fallback;
}
