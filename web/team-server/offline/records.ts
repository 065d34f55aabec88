// Every value the offline copy writes is sealed first: AES-GCM over the value's JSON text with a
// fresh 12-byte IV per write. `kv: 2` marks the credential-store key; records without it were
// sealed with the older key generated in the browser.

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

export function to_base64(bytes: Uint8Array): string {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(s);
}

export function from_base64(text: string): Uint8Array<ArrayBuffer> {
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
  const plain = new TextEncoder().encode(JSON.stringify(value ?? null));
  const ct = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, plain));
  const rec: EncryptedRecord = { __enc: 1, iv: to_base64(iv), ct: to_base64(ct) };
  if (osKey) rec.kv = 2;
  return rec;
}

/** The value inside a record, or undefined when no given key opens it. */
export async function unseal(
  rec: EncryptedRecord,
  osKey: CryptoKey | null,
  browserKey: CryptoKey | null,
): Promise<unknown> {
  const key = rec.kv === 2 ? osKey : browserKey;
  if (!key) return undefined;
  try {
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: from_base64(rec.iv) },
      key,
      from_base64(rec.ct),
    );
    return JSON.parse(new TextDecoder().decode(plain));
  } catch {
    return undefined;
  }
}

/** The file size a standard base64 text stands for. */
export function base64_size(data: string): number {
  const pad = data.endsWith('==') ? 2 : data.endsWith('=') ? 1 : 0;
  return Math.floor((data.length * 3) / 4) - pad;
}
