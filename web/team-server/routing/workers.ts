// Per-item loops run by six workers sharing one list, so that a long selection neither waits on
// one request at a time nor floods the server.

export const WORKERS = 6;
export const SLICE = 500;

/** Runs `work` on every entry, at most `width` at a time; the first failure rejects (requests
 *  already sent stay done) and no further entry is started. */
export async function run_pool<T>(
  entries: readonly T[],
  work: (entry: T) => Promise<unknown>,
  width = WORKERS,
): Promise<void> {
  let next = 0;
  let failed = false;
  const worker = async () => {
    while (!failed && next < entries.length) {
      const entry = entries[next++];
      try {
        await work(entry);
      } catch (e) {
        failed = true;
        throw e;
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(width, entries.length) }, worker));
}

export function slices<T>(list: readonly T[], size = SLICE): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}
