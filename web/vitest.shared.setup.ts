// Files of the shared workers: each starts from fresh modules, mocks, stubs and timers, and
// the timers a file's code left running stop when it ends, as if it had a worker of its own.
import { afterAll, vi } from 'vitest';

vi.resetModules();
vi.useRealTimers();
vi.unstubAllGlobals();
vi.unstubAllEnvs();
vi.restoreAllMocks();

type Timer = ReturnType<typeof setTimeout>;
const KEY = Symbol.for('velora.test.timers');
const holder = globalThis as typeof globalThis & { [KEY]?: Set<Timer> };

/** Counts every timer started in this worker until it is cleared or has run. */
function keepTimers(): Set<Timer> {
  const live = new Set<Timer>();
  const { setTimeout: st, setInterval: si, clearTimeout: ct, clearInterval: ci } = globalThis;
  globalThis.setTimeout = ((fn: (...args: unknown[]) => void, ms?: number, ...args: unknown[]) => {
    const id: Timer = st(
      (...a: unknown[]) => {
        live.delete(id);
        fn(...a);
      },
      ms,
      ...args,
    );
    live.add(id);
    return id;
  }) as typeof setTimeout;
  globalThis.setInterval = ((...a: Parameters<typeof si>) => {
    const id = si(...a);
    live.add(id);
    return id;
  }) as typeof setInterval;
  globalThis.clearTimeout = ((id?: Timer) => {
    if (id !== undefined) live.delete(id);
    ct(id);
  }) as typeof clearTimeout;
  globalThis.clearInterval = ((id?: Timer) => {
    if (id !== undefined) live.delete(id);
    ci(id);
  }) as typeof clearInterval;
  return live;
}

const live = (holder[KEY] ??= keepTimers());
afterAll(() => {
  for (const id of live) clearTimeout(id);
  live.clear();
});
