// Which key seals the offline copy: the credential-store key from the desktop host, else the
// older key generated in the browser. A copy once moved to the credential-store key is locked
// when that key does not come back, rather than silently falling back.

import { read_one, write_one } from './database';
import { from_base64 } from './records';

export type KeyStatus = 'locked' | 'os' | 'local' | 'none';

export interface OfflineKeys {
  os: CryptoKey | null;
  browser: CryptoKey | null;
  locked: boolean;
  status: KeyStatus;
}

export const KEY_RETRY_MS = 400;

interface Host {
  invoke(cmd: string, args?: object): Promise<unknown>;
}

function host(): Host | null {
  return (globalThis as { __VELORA_HOST__?: Host }).__VELORA_HOST__ ?? null;
}

function has_web_crypto(): boolean {
  return typeof crypto !== 'undefined' && typeof crypto.subtle?.encrypt === 'function';
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function host_key(h: Host): Promise<CryptoKey | null> {
  for (let attempt = 0; attempt < 3; attempt++) {
    if (attempt > 0) await sleep(KEY_RETRY_MS);
    try {
      const answer = await h.invoke('offline_key_get', { create: true });
      if (answer === null || answer === undefined) return null;
      const bytes = typeof answer === 'string' ? from_base64(answer) : null;
      if (!bytes || bytes.length !== 32) throw new Error('the key store answered a malformed key');
      return await crypto.subtle.importKey('raw', bytes, 'AES-GCM', false, ['encrypt', 'decrypt']);
    } catch (e) {
      console.warn('[offline] OS key store:', e);
    }
  }
  return null;
}

let resolving: Promise<OfflineKeys> | null = null;

export function load_offline_key(): Promise<OfflineKeys> {
  resolving ??= resolve_keys();
  return resolving;
}

export function forget_offline_key(): void {
  resolving = null;
}

async function resolve_keys(): Promise<OfflineKeys> {
  if (!has_web_crypto()) return { os: null, browser: null, locked: false, status: 'none' };
  let browser: CryptoKey | null = null;
  let osFlag = false;
  try {
    const k = await read_one('meta', '__key');
    browser = k instanceof CryptoKey ? k : null;
    osFlag = (await read_one('meta', '__oskey')) === 1;
  } catch {
    // An unreadable store behaves as an empty one.
  }
  const h = host();
  const os = h ? await host_key(h) : null;
  if (os) {
    if (!osFlag) await write_one('meta', '__oskey', 1).catch(() => undefined);
    return { os, browser, locked: false, status: 'os' };
  }
  if (osFlag) {
    console.warn('[offline] saved copy is locked: the OS key store did not return its key');
    return { os: null, browser, locked: true, status: 'locked' };
  }
  if (!browser) {
    try {
      browser = await crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
        'encrypt',
        'decrypt',
      ]);
      await write_one('meta', '__key', browser);
    } catch {
      // Kept for this page only; the next page makes a new one and cannot read these records.
    }
  }
  return browser
    ? { os: null, browser, locked: false, status: 'local' }
    : { os: null, browser: null, locked: false, status: 'none' };
}
