// Signing in, signing up and signing out, and the stored session they leave behind.

import { device_record } from './device';
import { claim_session_owner, delete_database, OFFLINE_DB } from './localData';
import { local_available, local_get, local_remove, local_set } from './localKeys';
import { server_request } from './serverRequest';
import { ServerError } from './serverError';
import {
  TOKEN_KEY,
  URL_KEY,
  USER_KEY,
  clear_session,
  normalise_user,
  session_token,
  store_user,
  stored_user,
  type ServerUser,
} from './serverUser';

type Reply = Record<string, unknown> | null;

export type SecondStep =
  | { kind: 'mfa'; challenge: string; method: string; sentTo: string; email: string; name: string }
  | { kind: 'setup'; challenge: string; email: string; name: string }
  | { kind: 'password_change'; challenge: string; email: string; name: string };

export type SignInOutcome =
  { kind: 'session'; user: ServerUser | null; email: string; name: string } | SecondStep;

const str = (v: unknown, fallback = ''): string =>
  v === null || v === undefined || v === '' ? fallback : String(v);

const as_reply = (v: unknown): Reply =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;

export function second_step_outcome(raw: unknown, typedEmail: string): SignInOutcome {
  const reply = as_reply(raw) ?? {};
  const user = as_reply(reply.user);
  const name = str(user?.name);
  const email = str(user?.email, typedEmail);
  const challenge = str(reply.challenge);
  if (reply.password_change_required) return { kind: 'password_change', challenge, email, name };
  if (reply.mfa_required) {
    const method = str(reply.method, 'totp');
    return { kind: 'mfa', challenge, method, sentTo: str(reply.sent_to), email, name };
  }
  if (reply.setup_required) return { kind: 'setup', challenge, email, name };
  return { kind: 'session', user: normalise_user(user), email, name };
}

const LOAD_FAILED = 'Signed in, but the account could not be loaded.';

/** The person behind the stored token, read again and stored. */
export async function refresh_current_user(): Promise<ServerUser> {
  const user = normalise_user(await server_request('GET', '/api/auth/me'));
  if (!user) {
    const known = stored_user();
    if (known) return known;
    throw new ServerError(LOAD_FAILED, 500);
  }
  await claim_session_owner(user.id);
  store_user(user);
  return user;
}

export async function store_session(raw: unknown): Promise<ServerUser> {
  if (!local_available()) throw new ServerError('Local storage unavailable.', 0);
  const reply = as_reply(raw) ?? {};
  if (typeof reply.token !== 'string' || reply.token === '') {
    throw new ServerError('Server did not return a session token.', 500);
  }
  local_set(TOKEN_KEY, reply.token);
  const replyUser = normalise_user(reply.user);
  if (replyUser) {
    await claim_session_owner(replyUser.id);
    store_user(replyUser);
  }
  try {
    return await refresh_current_user();
  } catch {
    if (replyUser) return replyUser;
    throw new ServerError(LOAD_FAILED, 500);
  }
}

function drop_token_and_user(): void {
  local_remove(TOKEN_KEY);
  local_remove(USER_KEY);
}

function device_body(deviceName: string) {
  const device = device_record();
  return { ...device, device_name: deviceName || device.device_name };
}

export async function sign_in(
  address: string,
  email: string,
  password: string,
  deviceName = 'Velora Desktop',
  remember = false,
): Promise<SignInOutcome> {
  local_set(URL_KEY, address);
  try {
    const reply = await server_request(
      'POST',
      '/api/auth/login',
      { email, password, remember, ...device_body(deviceName) },
      false,
    );
    const outcome = second_step_outcome(reply, email);
    if (outcome.kind === 'session') {
      return { ...outcome, user: await store_session(reply) };
    }
    drop_token_and_user();
    if (outcome.challenge === '') {
      throw new ServerError('Server asked for a second step but sent no challenge.', 500);
    }
    return outcome;
  } catch (e) {
    drop_token_and_user();
    throw e;
  }
}

export async function sign_in_password_only(
  address: string,
  email: string,
  password: string,
  deviceName = 'Velora Desktop',
  remember = false,
): Promise<ServerUser | null> {
  const outcome = await sign_in(address, email, password, deviceName, remember);
  if (outcome.kind !== 'session') {
    throw new ServerError('This account needs an extra step to sign in.', 409);
  }
  return outcome.user;
}

export interface SignUpForm {
  url: string;
  name: string;
  email: string;
  password: string;
  jobTitle?: string;
  remember: boolean;
  deviceName?: string;
}

export type SignUpResult =
  | { ok: true; status: string; pending: true; message: string }
  | { ok: true; status: string; pending: false; challenge: SecondStep }
  | { ok: true; status: string; pending: false; user: ServerUser | null };

export async function sign_up(form: SignUpForm): Promise<SignUpResult> {
  const earlier = local_get(URL_KEY);
  const put_back = () => (earlier === null ? local_remove(URL_KEY) : local_set(URL_KEY, earlier));
  local_set(URL_KEY, form.url);
  let reply: Reply;
  try {
    reply =
      as_reply(
        await server_request(
          'POST',
          '/api/join/signup',
          {
            name: form.name,
            email: form.email,
            password: form.password,
            ...(form.jobTitle ? { job_title: form.jobTitle } : {}),
            remember: form.remember,
            ...device_body(form.deviceName ?? ''),
          },
          false,
        ),
      ) ?? {};
  } catch (e) {
    put_back();
    throw e;
  }
  if (reply.setup_required && reply.challenge) {
    const outcome = second_step_outcome(reply, form.email);
    if (outcome.kind !== 'session') {
      return { ok: true, status: str(reply.status, 'active'), pending: false, challenge: outcome };
    }
  }
  if (typeof reply.token !== 'string' || reply.token === '') {
    put_back();
    return {
      ok: true,
      status: str(reply.status, 'pending'),
      pending: true,
      message: str(reply.message),
    };
  }
  local_set(TOKEN_KEY, reply.token);
  let user = normalise_user(reply.user);
  if (user) {
    await claim_session_owner(user.id);
    store_user(user);
  }
  try {
    user = await refresh_current_user();
  } catch {
    // The reply's own user stands until the next read.
  }
  return { ok: true, status: str(reply.status, 'active'), pending: false, user };
}

export async function sign_out(): Promise<void> {
  if (session_token()) {
    try {
      await server_request('POST', '/api/auth/logout', {});
    } catch {
      // Signed out here whatever the server says.
    }
  }
  clear_session();
  local_remove(URL_KEY);
  await delete_database(OFFLINE_DB);
}

export async function update_profile(fields: Record<string, unknown>): Promise<ServerUser> {
  await server_request('PATCH', '/api/account', fields);
  const user = await refresh_current_user();
  if (typeof window !== 'undefined') {
    window.dispatchEvent(new CustomEvent('velora:profile-changed', { detail: user }));
  }
  return user;
}
