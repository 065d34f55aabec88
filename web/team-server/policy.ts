// The company's policy as the team server gives it: read once signed in, kept in memory and in
// a local key so that an offline start still knows it, and announced to every page that shows
// what it allows (chat, direct messages, the offline window).

import { local_get, local_set } from './localKeys';
import { server_base } from './serverAddress';
import { reply_message } from './serverError';
import { session_token } from './serverUser';

export const POLICY_EVENT = 'velora:policy-changed';
export const POLICY_KEY = 'velora.policy.v1';
export const SAVE_POLICY_FAILED = 'Could not save settings.';

const REQUEST_TIMEOUT_MS = 15000;

export type CompanyPolicy = Record<string, unknown> & {
  offline_days?: number;
  chat_enabled?: boolean;
  chat_dms_enabled?: boolean;
  can_edit?: boolean;
};

const isRecord = (v: unknown): v is CompanyPolicy =>
  v !== null && typeof v === 'object' && !Array.isArray(v);

function stored_policy(): CompanyPolicy | null {
  const text = local_get(POLICY_KEY);
  if (text === null) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

let cached: CompanyPolicy | null = stored_policy();

function signed_in_token(): string | null {
  const token = session_token();
  return server_base() !== '' && token ? token : null;
}

function publish(next: CompanyPolicy): void {
  cached = next;
  local_set(POLICY_KEY, JSON.stringify(next));
  if (typeof window !== 'undefined') {
    window.dispatchEvent(new CustomEvent(POLICY_EVENT, { detail: next }));
  }
}

async function send(method: string, path: string, token: string, body?: unknown) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), REQUEST_TIMEOUT_MS);
  try {
    const res = await fetch(server_base() + path, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: abort.signal,
    });
    let reply: unknown = null;
    try {
      reply = await res.json();
    } catch {
      reply = null;
    }
    return { ok: res.ok, reply };
  } finally {
    clearTimeout(timer);
  }
}

/** The cached policy, or null before the first successful read. */
export function policy(): CompanyPolicy | null {
  return cached;
}

/** Reads the policy again; a refusal or a failure answers the cached copy. */
export async function fetchPolicy(): Promise<CompanyPolicy | null> {
  const token = signed_in_token();
  if (token === null) return null;
  try {
    const { ok, reply } = await send('GET', '/api/policy', token);
    if (ok && isRecord(reply)) publish(reply);
  } catch {
    // No answer: the cached copy stands.
  }
  return cached;
}

/** Saves changes as an administrator; the server's answer becomes the policy. */
export async function savePolicy(changes: Record<string, unknown>): Promise<CompanyPolicy> {
  const token = signed_in_token();
  if (token === null) throw new Error(SAVE_POLICY_FAILED);
  let result: { ok: boolean; reply: unknown };
  try {
    result = await send('PATCH', '/api/admin/policy', token, changes);
  } catch {
    throw new Error(SAVE_POLICY_FAILED);
  }
  if (!result.ok || !isRecord(result.reply)) {
    throw new Error(reply_message(result.reply, SAVE_POLICY_FAILED));
  }
  publish(result.reply);
  return result.reply;
}

export function isCompany(): boolean {
  return signed_in_token() !== null;
}

export function edition(): 'company' | 'solo' {
  return isCompany() ? 'company' : 'solo';
}

/** Chat shows while signed in unless the policy turns it off; no policy yet leaves it on. */
export function chatAvailable(): boolean {
  return isCompany() && (cached === null || cached.chat_enabled !== false);
}

export function chatDmsAvailable(): boolean {
  return chatAvailable() && cached !== null && cached.chat_dms_enabled !== false;
}

/** Whether the signed-in user may change the policy, as the server said with it. */
export function policy_can_edit(): boolean {
  return isCompany() && cached?.can_edit === true;
}

/** Forgets the copy in memory and re-reads the stored one (tests, a changed session). */
export function reload_policy_cache(): void {
  cached = stored_policy();
}
