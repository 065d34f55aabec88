import { useRef, useState } from 'react';

/** One request at a time for a form: `run` ignores a second press while one is on its way and
 *  shows a failure as the sentence `toText` makes of it. */
export function useBusyWork(toText: (e: unknown) => string) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const running = useRef(false);

  async function run(work: () => Promise<void>) {
    if (running.current) return;
    running.current = true;
    setError('');
    setBusy(true);
    try {
      await work();
    } catch (e) {
      setError(toText(e));
    } finally {
      running.current = false;
      setBusy(false);
    }
  }

  return { busy, error, setError, run };
}
