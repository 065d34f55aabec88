// Under the connection banner while the open board cannot be synced: work goes on locally.
import { useEffect, useState } from 'react';
import { SYNC_EVENT, relative_time_text, sync_state } from '../team-server/sync/syncState';

export const SYNC_BANNER_REDRAW_MS = 15000;

export function syncedText(lastFetchedAt: number, now: number): string {
  return lastFetchedAt ? 'Last synced ' + relative_time_text(lastFetchedAt, now) : 'Not synced yet';
}

export function SyncBanner() {
  const [state, setState] = useState(sync_state);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const reread = () => {
      setState(sync_state());
      setNow(Date.now());
    };
    window.addEventListener(SYNC_EVENT, reread);
    const timer = setInterval(reread, SYNC_BANNER_REDRAW_MS);
    return () => {
      window.removeEventListener(SYNC_EVENT, reread);
      clearInterval(timer);
    };
  }, []);
  if (state.phase !== 'offline') return null;
  return (
    <div className="sync-banner" role="status">
      <span className="sync-banner-dot" aria-hidden />
      <b>Working offline — your changes are saved on this device.</b>
      <span className="sync-banner-when">{syncedText(state.lastFetchedAt, now)}</span>
    </div>
  );
}
