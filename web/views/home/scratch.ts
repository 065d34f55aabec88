// Working space the Home statistics keep from board to board. No UI.
//
// The statistics run while the freshly parsed board answers fill the young generation, and a
// collection starts at whichever allocation finds it full: what they allocate per board is what
// brings the collector into their own time. A new typed array per board is memory outside the
// heap that the engine counts towards its next collection as well.

type Typed =
  | Float64Array<ArrayBuffer>
  | Int32Array<ArrayBuffer>
  | Uint32Array<ArrayBuffer>
  | Uint8Array<ArrayBuffer>;

/** The array itself when it holds n, else one of the same kind twice the need. */
export function atLeast<T extends Typed>(a: T, n: number): T {
  if (a.length >= n) return a;
  const Kind = a.constructor as new (length: number) => T;
  return new Kind(n * 2);
}

/**
 * A list filled entry by entry in space kept from board to board, then copied out at its
 * length: grown step by step, a list allocates two to three times its size; made at the size it
 * could reach, as much as every item would need.
 */
export class KeptList<T> {
  private readonly kept: (T | undefined)[] = [];
  count = 0;

  add(x: T): void {
    this.kept[this.count++] = x;
  }

  /** Drops the entries (of a board whose figures stopped half-way). */
  clear(): void {
    for (let i = 0; i < this.count; i++) this.kept[i] = undefined;
    this.count = 0;
  }

  /** The entries as a list of their own, the kept space emptied for the next board. */
  take(): T[] {
    const n = this.count;
    // Past a few thousand, an array made at its length is kept as a dictionary: that one grows.
    const out = n <= 8192 ? new Array<T>(n) : [];
    for (let i = 0; i < n; i++) {
      out[i] = this.kept[i] as T;
      this.kept[i] = undefined;
    }
    this.count = 0;
    return out;
  }
}
