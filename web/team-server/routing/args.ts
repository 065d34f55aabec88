// Reading a command's arguments and the server's replies: the defaults every routed command
// applies, kept in one place so that each route reads as its request and answer.

export type Args = Record<string, unknown>;
export type Obj = Record<string, unknown>;

export const is_obj = (v: unknown): v is Obj =>
  v !== null && typeof v === 'object' && !Array.isArray(v);

const absent = (v: unknown): boolean => v === null || v === undefined;

/** The value as text; the fallback when it is missing. */
export function text(v: unknown, fallback = ''): string {
  return absent(v) ? fallback : String(v);
}

/** The value as a finite number; the fallback when it is missing or not a number. */
export function num(v: unknown, fallback = 0): number {
  if (absent(v) || v === '') return fallback;
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
}

export function or_default<T>(v: unknown, fallback: T): unknown {
  return absent(v) ? fallback : v;
}

/** The reply itself when it is a list, else its list under the key, else an empty list. */
export function list_of(reply: unknown, key: string): unknown[] {
  if (Array.isArray(reply)) return reply;
  if (is_obj(reply) && Array.isArray(reply[key])) return reply[key] as unknown[];
  return [];
}

/** The reply's id as text; empty when it has none. */
export function id_of(reply: unknown): string {
  return is_obj(reply) ? text(reply.id) : '';
}

/** One path segment: an id is encoded so that it stays one segment. */
export const seg = (id: unknown): string => encodeURIComponent(text(id));

/** Every argument but the named ones, as a new object. */
export function without(args: Args, ...keys: string[]): Obj {
  const out: Obj = {};
  for (const [k, v] of Object.entries(args)) if (!keys.includes(k)) out[k] = v;
  return out;
}

export const is_false = (v: unknown): boolean => v === false || v === 0;

/** Times below 1,000,000,000,000 are seconds. */
export function ms_time(v: unknown, fallback: number): number {
  const n = num(v, NaN);
  if (!Number.isFinite(n)) return fallback;
  return n < 1e12 ? n * 1000 : n;
}

export const EMPTY_RUN = () => ({ fired: [], notifications: [], errors: [] });
