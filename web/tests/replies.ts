// The team server's own replies, recorded by serverReplies.test.ts from a real server, for the
// client's tests to answer with instead of replies written by hand.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPLIES_DIR = join(dirname(fileURLToPath(import.meta.url)), 'replies');

export interface RecordedReply {
  route: string;
  reply: unknown;
}

export function recordedReply(name: string): RecordedReply {
  return JSON.parse(readFileSync(join(REPLIES_DIR, name + '.json'), 'utf8')) as RecordedReply;
}

/** A fresh copy of the recorded reply of that name. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- each test reads its own fields
export function serverReply<T = any>(name: string): T {
  return recordedReply(name).reply as T;
}

export function recordedNames(): string[] {
  if (!existsSync(REPLIES_DIR)) return [];
  return readdirSync(REPLIES_DIR)
    .filter((f) => f.endsWith('.json'))
    .map((f) => f.slice(0, -5))
    .sort();
}

// Values a recording never holds as the server sent them: secrets, and the server's random ids.
const STAND_INS: Record<string, unknown> = {
  token: 'session-token',
  challenge: 'challenge-token',
  ticket: 'stream-ticket',
  secret: 'JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP',
  secret_grouped: 'JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP',
  otpauth_uri:
    'otpauth://totp/Velora:someone@example.test?secret=JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP&issuer=Velora',
  password: 'a-password',
  temporary_password: 'a-password',
  // A backup's digest and where the server keeps its files.
  sha256: '0'.repeat(64),
  directory: '/srv/velora/backups',
};
const RECOVERY_CODE = (i: number) => `code${i}-abcde`.slice(0, 11);

function withoutSecrets(v: unknown, since: number): unknown {
  if (Array.isArray(v)) return v.map((x) => withoutSecrets(x, since));
  if (!v || typeof v !== 'object') return v;
  const out: Record<string, unknown> = {};
  for (const [k, x] of Object.entries(v)) {
    if (k === 'recovery_codes' && Array.isArray(x)) out[k] = x.map((_, i) => RECOVERY_CODE(i));
    else if (k in STAND_INS && typeof x === 'string' && x !== '') out[k] = STAND_INS[k];
    // A time before the scene began was read from the machine's clock, not the server's.
    else if (k.endsWith('_at') && typeof x === 'number' && x < since) out[k] = since;
    else out[k] = withoutSecrets(x, since);
  }
  return out;
}

const UUID = /\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b/g;
const PREFIXED_ID = /\b([us])-[0-9a-f]{24}\b/g;
const BACKUP_ID = /\b(\d{13})-[0-9a-f]{8}\b/g;

/** The replies as they are written down: secrets replaced by stand-ins, each random id by one
 *  numbered in the order it first came (the same in every reply), and times not of the scene's
 *  clock (which began at `since`) by its start, so that recording again changes only what the
 *  server changed. */
export function keepable(replies: Map<string, RecordedReply>, since: number): Map<string, string> {
  const names = new Map<string, string>();
  const rename = (id: string, make: (n: number) => string) => {
    if (!names.has(id)) names.set(id, make(names.size + 1));
    return names.get(id)!;
  };
  const out = new Map<string, string>();
  for (const [name, r] of replies) {
    const text = JSON.stringify({ route: r.route, reply: withoutSecrets(r.reply, since) }, null, 2)
      .replace(UUID, (id) =>
        rename(id, (n) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`),
      )
      .replace(PREFIXED_ID, (id, p: string) =>
        rename(id, (n) => p + '-' + String(n).padStart(24, '0')),
      )
      .replace(BACKUP_ID, (id, at: string) =>
        rename(id, (n) => at + '-' + String(n).padStart(8, '0')),
      );
    out.set(name, text + '\n');
  }
  return out;
}
