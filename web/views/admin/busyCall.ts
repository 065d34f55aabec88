import type { TabProps } from './tabProps';

/** Runs one change with the page busy; on failure shows `fallback` and answers false. */
export async function busy_call(
  { setError, setBusy }: Pick<TabProps, 'setError' | 'setBusy'>,
  work: () => Promise<unknown>,
  fallback: string,
): Promise<boolean> {
  setBusy(true);
  setError('');
  try {
    await work();
    return true;
  } catch {
    setError(fallback);
    return false;
  } finally {
    setBusy(false);
  }
}
