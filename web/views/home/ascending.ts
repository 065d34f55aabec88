// A stable sort by a numeric key without a comparison function call per step. No UI.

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
  const n = list.length;
  // Where each run in order starts, and n at the end.
  const starts: number[] = [0];
  for (let i = 1; i < n; i++) if (!(keys[i - 1] <= keys[i])) starts.push(i);
  if (starts.length === 1) return list;
  starts.push(n);
  let from = new Uint32Array(n);
  let to = new Uint32Array(n);
  for (let i = 0; i < n; i++) from[i] = i;
  let runs = starts;
  while (runs.length > 2) {
    const merged: number[] = [];
    for (let r = 0; r + 1 < runs.length; r += 2) {
      const lo = runs[r];
      const mid = runs[r + 1];
      const hi = r + 2 < runs.length ? runs[r + 2] : mid;
      merged.push(lo);
      let a = lo;
      let b = mid;
      for (let k = lo; k < hi; k++) {
        // `b` goes first only when strictly smaller: equal keys keep their order.
        if (a < mid && (b >= hi || !(keys[from[b]] < keys[from[a]]))) to[k] = from[a++];
        else to[k] = from[b++];
      }
    }
    merged.push(n);
    runs = merged;
    [from, to] = [to, from];
  }
  const out = new Array<T>(n);
  for (let i = 0; i < n; i++) out[i] = list[from[i]];
  return out;
}
