// The signed-in person's own account: password, sessions on other computers, and the texts the
// account page builds from their answers.

import { new_password_refusal } from './passwordRule';
import { server_request } from './serverRequest';
import { ServerError } from './serverError';

export interface PasswordChange {
  current: string;
  next: string;
  confirm: string;
  signOutOthers: boolean;
}

export function password_change_refusal(f: PasswordChange): string | null {
  if (f.next !== f.confirm) return 'The two new passwords do not match.';
  const rule = new_password_refusal(f.next, f.next);
  if (rule) return rule;
  if (f.next === f.current) return 'The new password must be different from the old one.';
  return null;
}

/** Changes the password; answers the line the page shows. */
export async function change_password(f: PasswordChange): Promise<string> {
  const refusal = password_change_refusal(f);
  if (refusal) throw new ServerError(refusal, 0);
  await server_request('POST', '/api/account/password', {
    current_password: f.current,
    new_password: f.next,
    sign_out_other_devices: f.signOutOthers,
  });
  return f.signOutOthers
    ? 'Password changed. Your other devices have been signed out.'
    : 'Password changed.';
}

export interface AccountSession {
  id: string;
  device_name: string;
  current: boolean;
  issued_at: number | null;
  expires_at: number | null;
}

// Team-server times below 10^12 are seconds.
export function server_time_ms(v: unknown): number | null {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v !== '' ? Number(v) : NaN;
  if (!Number.isFinite(n)) return null;
  return n < 1e12 ? n * 1000 : n;
}

export async function list_sessions(): Promise<AccountSession[]> {
  const reply = (await server_request('GET', '/api/account/sessions')) as {
    sessions?: unknown;
  } | null;
  const rows = Array.isArray(reply?.sessions) ? reply.sessions : [];
  return rows.map((raw) => {
    const r = (raw ?? {}) as Record<string, unknown>;
    return {
      id: String(r.id ?? ''),
      device_name: typeof r.device_name === 'string' ? r.device_name : '',
      current: r.current === true,
      issued_at: server_time_ms(r.issued_at),
      expires_at: server_time_ms(r.expires_at),
    };
  });
}

/** Ends every other session of this account; answers how many. */
export async function revoke_other_sessions(): Promise<number> {
  const reply = (await server_request('POST', '/api/account/sessions/revoke-others')) as {
    revoked?: unknown;
  } | null;
  return Number(reply?.revoked) || 0;
}

export function revoked_text(count: number): string {
  if (count === 0) return 'No other devices were signed in.';
  return 'Signed out of ' + count + ' other device' + (count === 1 ? '' : 's') + '.';
}

/** Two letters for a person without a picture. */
export function initials(name: string, email = ''): string {
  const source = name.trim() || email.split('@')[0] || '?';
  const parts = source.split(/[\s._-]+/).filter((p) => p !== '');
  if (parts.length === 0) return '?';
  const letters =
    parts.length >= 2 ? parts[0][0] + parts[parts.length - 1][0] : parts[0].slice(0, 2);
  return letters.toUpperCase();
}
