// A stable sort by a numeric key without a comparison function call per step. No UI.
import { atLeast } from './scratch';

// Positions being merged and where the runs start, and the entries of a list sorted in place,
// kept from call to call.
let fromScratch = new Uint32Array(0);
let toScratch = new Uint32Array(0);
let runScratch = new Uint32Array(0);
const entryScratch: unknown[] = [];

/**
 * The list sorted by `key`, ties in their order. The keys are read once into a typed array and
 * the runs already in order are merged by position: a scope's overdue items, made of every
 * board's sorted list, would otherwise cost a call of a comparison function per step. A list
 * already in order comes back as it is.
 */
export function ascending<T>(list: T[], key: (x: T) => number): T[] {
  const keys = new Float64Array(list.length);
  for (let i = 0; i < list.length; i++) keys[i] = key(list[i]);
  return ascendingBy(list, keys);
}

/** `ascending` with the keys given by position, for a caller that already holds them. */
export function ascendingBy<T>(list: T[], keys: ArrayLike<number>): T[] {
  const order = sortedOrder(keys, list.length);
  if (order === null) return list;
  const out = new Array<T>(list.length);
  for (let i = 0; i < list.length; i++) out[i] = list[order[i]];
  return out;
}

/** `ascendingBy` that puts the list itself in order rather than making a new one. */
export function sortBy<T>(list: T[], keys: ArrayLike<number>): T[] {
  const n = list.length;
  const order = sortedOrder(keys, n);
  if (order === null) return list;
  const was = entryScratch;
  for (let i = 0; i < n; i++) was[i] = list[i];
  for (let i = 0; i < n; i++) list[i] = was[order[i]] as T;
  // The kept space holds no entry between calls.
  for (let i = 0; i < n; i++) was[i] = undefined;
  return list;
}

// The positions of the first n keys in ascending order, ties in their order (valid until the
// next call), or null when they already are.
function sortedOrder(keys: ArrayLike<number>, n: number): Uint32Array | null {
  let runs = 1;
  for (let i = 1; i < n; i++) if (!(keys[i - 1] <= keys[i])) runs++;
  if (runs === 1) return null;
  // Where each run in order starts, and n at the end.
  const starts = (runScratch = atLeast(runScratch, runs + 1));
  let r = 1;
  starts[0] = 0;
  for (let i = 1; i < n; i++) if (!(keys[i - 1] <= keys[i])) starts[r++] = i;
  starts[runs] = n;
  let from = (fromScratch = atLeast(fromScratch, n));
  let to = (toScratch = atLeast(toScratch, n));
  for (let i = 0; i < n; i++) from[i] = i;
  while (runs > 1) {
    // Runs 2k and 2k + 1 merge into run k; the starts move down in place.
    let merged = 0;
    for (let k = 0; k < runs; k += 2) {
      const lo = starts[k];
      const mid = starts[k + 1];
      const hi = k + 2 <= runs ? starts[k + 2] : mid;
      starts[merged++] = lo;
      let a = lo;
      let b = mid;
      for (let p = lo; p < hi; p++) {
        // `b` goes first only when strictly smaller: equal keys keep their order.
        if (a < mid && (b >= hi || !(keys[from[b]] < keys[from[a]]))) to[p] = from[a++];
        else to[p] = from[b++];
      }
    }
    starts[merged] = n;
    runs = merged;
    const swap = from;
    from = to;
    to = swap;
  }
  return from;
}
