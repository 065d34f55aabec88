// The shape of a server reply: which keys it has and what kind of value each holds, with the
// values themselves (ids, times, counts) left out. Two replies of one route have the same shape
// unless a field was added, dropped or changed its kind.

export type Kind = 'absent' | 'array' | 'boolean' | 'null' | 'number' | 'object' | 'string';

export interface Shape {
  kinds: Kind[];
  /** The keys of the objects among the values. */
  keys?: Record<string, Shape>;
  /** The elements of the arrays among the values (none while every array is empty). */
  items?: Shape;
}

function kindOf(v: unknown): Kind {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'array';
  const t = typeof v;
  if (t === 'string' || t === 'number' || t === 'boolean' || t === 'object') return t;
  return 'absent';
}

const ABSENT: Shape = { kinds: ['absent'] };

/** Two shapes as one: the union of their kinds, and of their keys (a key one side lacks is
 *  marked absent there), with array elements merged alike. */
export function mergeShapes(a: Shape, b: Shape): Shape {
  const out: Shape = { kinds: [...new Set([...a.kinds, ...b.kinds])].sort() };
  if (a.keys || b.keys) {
    const keys: Record<string, Shape> = {};
    const names = new Set([...Object.keys(a.keys ?? {}), ...Object.keys(b.keys ?? {})]);
    for (const k of [...names].sort()) {
      const x = a.keys ? (a.keys[k] ?? ABSENT) : undefined;
      const y = b.keys ? (b.keys[k] ?? ABSENT) : undefined;
      keys[k] = x && y ? mergeShapes(x, y) : (x ?? y)!;
    }
    out.keys = keys;
  }
  if (a.items && b.items) out.items = mergeShapes(a.items, b.items);
  else if (a.items || b.items) out.items = a.items ?? b.items;
  return out;
}

// A key that is a server's id: an object keyed by them is a map, whose keys vary.
const ID_KEY = /^([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|[us]-[0-9a-f]{24})$/;

export function shapeOf(v: unknown): Shape {
  const kind = kindOf(v);
  if (kind === 'object') {
    const entries = Object.entries(v as object);
    if (entries.length > 0 && entries.every(([k]) => ID_KEY.test(k))) {
      return {
        kinds: ['object'],
        keys: { '{id}': entries.map(([, x]) => shapeOf(x)).reduce(mergeShapes) },
      };
    }
    const keys: Record<string, Shape> = {};
    for (const k of Object.keys(v as object).sort()) {
      keys[k] = shapeOf((v as Record<string, unknown>)[k]);
    }
    return { kinds: ['object'], keys };
  }
  if (kind === 'array') {
    const list = v as unknown[];
    const out: Shape = { kinds: ['array'] };
    if (list.length > 0) out.items = list.map(shapeOf).reduce(mergeShapes);
    return out;
  }
  return { kinds: [kind] };
}

/** Where the reply's shape differs from the recorded one, one line per difference. */
export function shapeDifferences(recorded: Shape, reply: Shape, path = 'reply'): string[] {
  const out: string[] = [];
  const was = recorded.kinds.join(' or ');
  const now = reply.kinds.join(' or ');
  if (was !== now) out.push(`${path}: recorded as ${was}, answered as ${now}`);
  if (recorded.keys && reply.keys) {
    for (const k of Object.keys(recorded.keys)) {
      if (!(k in reply.keys)) out.push(`${path}.${k}: recorded, but missing from the reply`);
      else out.push(...shapeDifferences(recorded.keys[k], reply.keys[k], `${path}.${k}`));
    }
    for (const k of Object.keys(reply.keys)) {
      if (!(k in recorded.keys)) out.push(`${path}.${k}: in the reply, but not recorded`);
    }
  }
  if (recorded.items && reply.items) {
    out.push(...shapeDifferences(recorded.items, reply.items, `${path}[]`));
  } else if (recorded.items || reply.items) {
    out.push(
      `${path}: ${recorded.items ? 'recorded with elements, answered empty' : 'recorded empty, answered with elements'}`,
    );
  }
  return out;
}
