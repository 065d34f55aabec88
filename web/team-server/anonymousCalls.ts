// Calls made before anyone is signed in: the address test, the set-up status and first-run
// set-up, the join information and the password reset. Each records the typed address only for
// the duration of the call; every request goes to the team-server address.

import { device_record } from './device';
import { local_available, local_get, local_remove, local_set } from './localKeys';
import { sign_in_password_only } from './session';
import { server_request } from './serverRequest';
import { ServerError } from './serverError';
import { URL_KEY, type ServerUser } from './serverUser';

type Reply = Record<string, unknown>;
const obj = (v: unknown): Reply =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Reply) : {};

async function with_address<T>(address: string, call: () => Promise<T>): Promise<T> {
  if (!local_available()) throw new ServerError('Local storage unavailable.', 0);
  const earlier = local_get(URL_KEY);
  local_set(URL_KEY, address);
  try {
    return await call();
  } finally {
    if (earlier === null) local_remove(URL_KEY);
    else local_set(URL_KEY, earlier);
  }
}

export interface JoinInfo {
  signup: string;
  team_name: string;
  needs_approval: boolean;
  allowed_domains: string[];
}

export function join_info(address: string): Promise<JoinInfo> {
  return with_address(address, async () => {
    const r = obj(await server_request('GET', '/api/join/info', undefined, false));
    return {
      signup: String(r.signup ?? ''),
      team_name: String(r.team_name ?? ''),
      needs_approval: r.needs_approval === true,
      allowed_domains: Array.isArray(r.allowed_domains) ? r.allowed_domains.map(String) : [],
    };
  });
}

export function setup_status(address: string): Promise<{ needs_setup: boolean }> {
  return with_address(address, async () => {
    const r = obj(await server_request('GET', '/api/setup/status', undefined, false));
    return { needs_setup: r.needs_setup === true };
  });
}

export function request_password_code(address: string, email: string): Promise<string> {
  return with_address(address, async () => {
    const r = obj(await server_request('POST', '/api/auth/password/forgot', { email }, false));
    return typeof r.message === 'string' && r.message !== ''
      ? r.message
      : "If an account exists for that email, we've sent a 6-digit code.";
  });
}

export function reset_password(
  address: string,
  email: string,
  code: string,
  newPassword: string,
): Promise<void> {
  return with_address(address, async () => {
    await server_request(
      'POST',
      '/api/auth/password/reset',
      { email, code, new_password: newPassword },
      false,
    );
  });
}

export type AddressTest =
  | { ok: true; version: string; deployment: string; needs_setup: boolean }
  | { ok: false; error: string };

export function test_server_address(address: string): Promise<AddressTest> {
  return with_address(address, async () => {
    try {
      const r = obj(await server_request('GET', '/api/server-info', undefined, false));
      return {
        ok: true,
        version: String(r.version ?? ''),
        deployment: String(r.deployment ?? ''),
        needs_setup: r.needs_setup === true,
      };
    } catch (e) {
      const message = e instanceof Error ? e.message : '';
      return { ok: false, error: message || 'Unreachable' };
    }
  });
}

export interface SetupForm {
  address: string;
  company: string;
  name: string;
  email: string;
  password: string;
}

/** Claims a server that was never set up and signs its first administrator in. */
export async function set_up_server(form: SetupForm): Promise<ServerUser | null> {
  local_set(URL_KEY, form.address);
  await server_request(
    'POST',
    '/api/setup',
    {
      admin_name: form.name,
      admin_email: form.email,
      admin_password: form.password,
      ...(form.company ? { company_name: form.company } : {}),
      remember: false,
      ...device_record(),
    },
    false,
  );
  return sign_in_password_only(form.address, form.email, form.password, 'Velora Desktop', false);
}
