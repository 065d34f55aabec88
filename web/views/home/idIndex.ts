// Finding a board's ids without hashing them: a look-up table on their first characters. No UI.
import type { Id } from '../../board/types';
import { atLeast } from './scratch';

// A hex digit as four bits (other characters fold onto them, which only costs a comparison).
const hex = (c: number) => ((c & 15) + 9 * (c >> 6)) & 15;

/**
 * Positions in a list of ids (a board's columns, groups or items). Every cell and item carries
 * its own copy of such an id, so hashing each one for a map would dominate a large board: the
 * first few characters pick the candidates, and one comparison settles it. An index can be
 * filled again for the next board, keeping its tables.
 */
export class IdIndex {
  private readonly heads: Int32Array;
  private chain = new Int32Array(0);
  private ids: readonly Id[] = [];

  /** `lead` characters pick the candidates: 2 for a few dozen ids, 3 for thousands. */
  constructor(
    ids: readonly Id[],
    private readonly lead: 2 | 3,
  ) {
    this.heads = new Int32Array(1 << (4 * lead));
    this.fill(ids);
  }

  /** Indexes these ids (the first `count` of them) instead of the last ones. */
  fill(ids: readonly Id[], count = ids.length): this {
    this.ids = ids;
    this.heads.fill(-1);
    this.chain = atLeast(this.chain, count);
    for (let k = 0; k < count; k++) {
      if (typeof ids[k] !== 'string') continue;
      const h = this.leadOf(ids[k]);
      this.chain[k] = this.heads[h];
      this.heads[h] = k;
    }
    return this;
  }

  private leadOf(id: string): number {
    const h = (hex(id.charCodeAt(0)) << 4) | hex(id.charCodeAt(1));
    return this.lead === 2 ? h : (h << 4) | hex(id.charCodeAt(2));
  }

  /** The position of the id, or -1 (also for an id that is no text, from a damaged bundle). */
  find(id: Id): number {
    if (typeof id !== 'string') return -1;
    let k = this.heads[this.leadOf(id)];
    while (k >= 0 && this.ids[k] !== id) k = this.chain[k];
    return k;
  }
}
