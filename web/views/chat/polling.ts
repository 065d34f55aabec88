// Adaptive polling for new messages: every 3 s while they come, doubling to 20 s while none do.
export const POLL_FIRST_MS = 3000;
export const POLL_LONGEST_MS = 20_000;

export function next_poll_delay(delay: number, added: boolean): number {
  return added ? POLL_FIRST_MS : Math.min(delay * 2, POLL_LONGEST_MS);
}

export interface PollerOptions {
  /** One run: answers whether it added messages; a failure counts as none. */
  run: () => Promise<boolean>;
  hidden?: () => boolean;
}

/** Starts polling; answers `now` (run at once with the delay reset, as on focus) and `stop`. */
export function start_poller(opts: PollerOptions): { now: () => void; stop: () => void } {
  let delay = POLL_FIRST_MS;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  let generation = 0;
  const schedule = (wait: number) => {
    if (stopped) return;
    if (timer) clearTimeout(timer);
    timer = setTimeout(tick, wait);
  };
  const tick = async () => {
    timer = null;
    if (stopped) return;
    const mine = ++generation;
    let added = false;
    if (!opts.hidden?.()) {
      try {
        added = await opts.run();
      } catch {
        added = false;
      }
    }
    if (stopped || mine !== generation) return;
    delay = next_poll_delay(delay, added);
    schedule(added ? POLL_FIRST_MS : delay);
  };
  // The first run follows the first delay, as if the previous run had added something.
  schedule(POLL_FIRST_MS);
  return {
    now: () => {
      delay = POLL_FIRST_MS;
      if (timer) clearTimeout(timer);
      timer = null;
      void tick();
    },
    stop: () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    },
  };
}
