// Every value the offline copy writes is sealed first: AES-GCM over the value's JSON text with a
// fresh 12-byte IV per write. `kv: 2` marks the credential-store key; records without it were
// sealed with the older key generated in the browser.

import { json_text } from '../jsonText';

export interface EncryptedRecord {
  __enc: 1;
  kv?: 2;
  iv: string;
  ct: string;
}

export function is_encrypted_record(v: unknown): v is EncryptedRecord {
  if (!v || typeof v !== 'object') return false;
  const r = v as Partial<EncryptedRecord>;
  return r.__enc === 1 && typeof r.iv === 'string' && typeof r.ct === 'string';
}

// Chromium's own base64 of typed arrays; the script loops serve browsers without it.
type Base64Bytes = Uint8Array & { toBase64?: () => string };
type Base64Ctor = { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };

export function to_base64(bytes: Uint8Array): string {
  const native = (bytes as Base64Bytes).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(s);
}

export function from_base64(text: string): Uint8Array<ArrayBuffer> {
  const native = (Uint8Array as unknown as Base64Ctor).fromBase64;
  if (typeof native === 'function') return native(text);
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

export async function seal(
  key: CryptoKey,
  osKey: boolean,
  value: unknown,
): Promise<EncryptedRecord> {
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const plain = new TextEncoder().encode(json_text(value));
  const ct = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plain));
  const rec: EncryptedRecord = { __enc: 1, iv: to_base64(iv), ct: to_base64(ct) };
  if (osKey) rec.kv = 2;
  return rec;
}

/** The JSON text inside a record, or undefined when no given key opens it. */
export async function unseal_text(
  rec: EncryptedRecord,
  osKey: CryptoKey | null,
  browserKey: CryptoKey | null,
): Promise<string | undefined> {
  const key = rec.kv === 2 ? osKey : browserKey;
  if (!key) return undefined;
  try {
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: from_base64(rec.iv) },
      key,
      from_base64(rec.ct),
    );
    return new TextDecoder().decode(plain);
  } catch {
    return undefined;
  }
}

/** The value inside a record, or undefined when no given key opens it. */
export async function unseal(
  rec: EncryptedRecord,
  osKey: CryptoKey | null,
  browserKey: CryptoKey | null,
): Promise<unknown> {
  const text = await unseal_text(rec, osKey, browserKey);
  if (text === undefined) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/** The file size a standard base64 text stands for. */
export function base64_size(data: string): number {
  const pad = data.endsWith('==') ? 2 : data.endsWith('=') ? 1 : 0;
  return Math.floor((data.length * 3) / 4) - pad;
}
