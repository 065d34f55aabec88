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
