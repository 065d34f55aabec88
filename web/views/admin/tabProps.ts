import type { ServerUser } from '../../team-server/serverUser';

/** What every tab of the administration page is handed. */
export interface TabProps {
  me: ServerUser;
  /** The page's one error banner; "" clears it. */
  setError: (message: string) => void;
  setBusy: (busy: boolean) => void;
}
