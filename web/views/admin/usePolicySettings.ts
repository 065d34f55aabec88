// The company policy as a settings tab edits it: loaded once, saved one change at a time, with
// the line that says what the last save did.
import { useEffect, useState } from 'react';
import { fetchPolicy, savePolicy, type CompanyPolicy } from '../../team-server/policy';
import { message_of } from '../teamserver/formParts';
import type { TabProps } from './tabProps';

export function usePolicySettings(
  { setError, setBusy }: Pick<TabProps, 'setError' | 'setBusy'>,
  failed: { load: string; save: string },
) {
  const [policy, setPolicy] = useState<CompanyPolicy | null>(null);
  const [ok, setOk] = useState('');
  const loadFailed = failed.load;

  useEffect(() => {
    let live = true;
    fetchPolicy().then(
      (p) => {
        if (live && p) setPolicy(p);
      },
      () => live && setError(loadFailed),
    );
    return () => {
      live = false;
    };
  }, [setError, loadFailed]);

  async function save(changes: Record<string, unknown>, done: string) {
    setBusy(true);
    setError('');
    try {
      setPolicy(await savePolicy(changes));
      setOk(done);
    } catch (e) {
      setError(message_of(e, failed.save));
    } finally {
      setBusy(false);
    }
  }

  return { policy, ok, save };
}
