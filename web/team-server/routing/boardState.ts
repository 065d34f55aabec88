// What the routing remembers between commands: the role and visibility of the last board read,
// the server's rules by id, and what the last board fetch did.

import { json_text } from '../jsonText';
import type { Obj } from './args';

export type FetchMode = 'full' | 'delta' | 'unchanged';

export interface FetchInfo {
  mode: FetchMode;
  bytes: number;
  other: string[];
}

export interface FetchCounters {
  full: number;
  delta: number;
  unchanged: number;
  shared: number;
}

let role = '';
let visibility = '';
// The reply is measured only when asked: writing a whole board out as text on every read, just
// to count its size, was a large share of reading it.
let info: { mode: FetchMode; reply: unknown; other: string[] } | null = null;
const counters: FetchCounters = { full: 0, delta: 0, unchanged: 0, shared: 0 };
const rules = new Map<string, Obj>();

export function current_board_role(): string {
  return role;
}

export function current_board_visibility(): string {
  return visibility;
}

export function is_read_only_role(r: string = role): boolean {
  return r === 'viewer' || r === 'commenter';
}

export function record_board_access(nextRole: string, nextVisibility: string): void {
  role = nextRole;
  visibility = nextVisibility;
}

export function last_fetch_info(): FetchInfo | null {
  if (!info) return null;
  const bytes = json_text(info.reply).length;
  return { mode: info.mode, bytes, other: [...info.other] };
}

export function record_fetch(mode: FetchMode, reply: unknown, other: string[]): void {
  info = { mode, reply, other };
  counters[mode] += 1;
}

export function count_shared_fetch(): void {
  counters.shared += 1;
}

export function board_fetch_counters(): FetchCounters {
  return { ...counters };
}

export function remember_rules(list: Obj[]): void {
  for (const r of list) rules.set(String(r.id), r);
}

export function remembered_rule(id: string): Obj | undefined {
  return rules.get(id);
}

export function forget_rule(id: string): void {
  rules.delete(id);
}

/** Back to a fresh page: for tests and a new sign-in. */
export function reset_board_state(): void {
  role = '';
  visibility = '';
  info = null;
  counters.full = counters.delta = counters.unchanged = counters.shared = 0;
  rules.clear();
}
