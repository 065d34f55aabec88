// The remote wipe check and the health probe: sent directly, not through server_request, so
// that they neither need a session nor move the reachability model.

import { device_record } from './device';
import { wipe_local_data } from './localData';
import { hold_local_writes } from './localKeys';
import { server_base } from './serverAddress';

async function fetch_within(url: string, init: RequestInit, ms: number): Promise<Response> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), ms);
  try {
    return await fetch(url, { ...init, signal: abort.signal });
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Asks whether an administrator marked this computer for wiping; wipes it when so. A page that
 * reloads afterwards (`reloading`) writes no local key again from the wipe on.
 */
export async function check_remote_wipe(reloading = false): Promise<boolean> {
  const base = server_base();
  if (base === '') return false;
  try {
    const res = await fetch_within(
      base + '/api/device/wipe-check',
      {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ device_fingerprint: device_record().device_fingerprint }),
      },
      5000,
    );
    if (!res.ok) return false;
    const reply = (await res.json()) as { wipe?: unknown } | null;
    if (reply?.wipe !== true) return false;
  } catch {
    return false;
  }
  if (reloading) hold_local_writes();
  await wipe_local_data();
  return true;
}

export type HealthResult =
  { ok: true } | { ok: false; kind: 'blocked' | 'unreachable'; detail: string };

const message_of = (e: unknown) => (e instanceof Error ? e.message : String(e));

export async function probe_server_health(address: string): Promise<HealthResult> {
  const url = address.replace(/\/+$/, '') + '/api/health';
  let detail: string;
  try {
    const res = await fetch_within(url, { method: 'GET' }, 6000);
    if (res.ok || res.status < 500) return { ok: true };
    detail = 'HTTP ' + res.status;
  } catch (e) {
    detail = message_of(e);
  }
  try {
    await fetch_within(url, { method: 'GET', mode: 'no-cors' }, 6000);
    return { ok: false, kind: 'blocked', detail };
  } catch (e) {
    return { ok: false, kind: 'unreachable', detail: message_of(e) || detail };
  }
}
