// The signed-in person as the client stores it after every read of /api/auth/me, and the local
// keys of the session.

import { local_get, local_remove, local_set, read_json } from './localKeys';
import { team_server_address } from './serverAddress';

export const TOKEN_KEY = 'velora.server.token';
export const USER_KEY = 'velora.server.user';
export const WORKSPACE_KEY = 'velora.server.workspace';
export const URL_KEY = 'velora.server.url';

export interface ServerUser {
  id: string;
  email: string;
  role: string;
  company_id: string;
  name: string;
  company_name: string;
  is_admin: boolean;
  is_owner: boolean;
  avatar: string | null;
  job_title: string | null;
  phone: string | null;
  dob: string | null;
  bio: string | null;
  profile_complete: boolean;
  signup_mode?: unknown;
}

const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
const orNull = (v: unknown): string | null => (v === null || v === undefined ? null : String(v));

export function normalise_user(raw: unknown): ServerUser | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (r.id === null || r.id === undefined || r.id === '') return null;
  const user: ServerUser = {
    id: text(r.id),
    email: text(r.email),
    role: text(r.role),
    company_id: text(r.company_id),
    name: text(r.name),
    company_name: text(r.company_name),
    is_admin: r.is_admin === true,
    is_owner: r.is_owner === true,
    avatar: orNull(r.avatar),
    job_title: orNull(r.job_title),
    phone: orNull(r.phone),
    dob: orNull(r.dob),
    bio: orNull(r.bio),
    profile_complete: r.profile_complete === true,
  };
  if ('signup_mode' in r) user.signup_mode = r.signup_mode;
  return user;
}

export function is_admin_user(u: ServerUser | null): boolean {
  return !!u && (u.is_admin || u.role === 'admin' || u.role === 'owner');
}

export function is_owner_user(u: ServerUser | null): boolean {
  return !!u && (u.is_owner || u.role === 'owner');
}

export function session_token(): string | null {
  return local_get(TOKEN_KEY);
}

/** A team server is set and the user holds a session on it. */
export function is_signed_in(): boolean {
  const token = session_token();
  return team_server_address.trim() !== '' && token !== null && token !== '';
}

export function stored_user(): ServerUser | null {
  return normalise_user(read_json(USER_KEY));
}

export function store_user(u: ServerUser): void {
  local_set(USER_KEY, JSON.stringify(u));
}

/** Removes token, stored user and current workspace. */
export function clear_session(): void {
  local_remove(TOKEN_KEY);
  local_remove(USER_KEY);
  local_remove(WORKSPACE_KEY);
}
