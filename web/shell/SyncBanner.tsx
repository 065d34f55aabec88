// Under the connection banner while the open board cannot be synced: work goes on locally.
import { useEffect, useState } from 'react';
import { last_synced_at } from '../team-server/sync/lastSynced';
import { SYNC_EVENT, sync_state } from '../team-server/sync/syncState';
import { last_synced_text } from '../views/offline/offlineTexts';

export const SYNC_BANNER_REDRAW_MS = 15000;

/** The last sync as the connection banner above says it, from the same moment. */
export function syncedText(at: number | null): string {
  const text = last_synced_text(at);
  return text ? 'Last synced ' + text : 'Not synced yet';
}

export function SyncBanner() {
  const [state, setState] = useState(sync_state);
  const [at, setAt] = useState(last_synced_at);
  useEffect(() => {
    const reread = () => {
      setState(sync_state());
      setAt(last_synced_at());
    };
    const events = [SYNC_EVENT, 'velora:net-changed', 'velora:offline-queue'];
    for (const e of events) window.addEventListener(e, reread);
    const timer = setInterval(reread, SYNC_BANNER_REDRAW_MS);
    return () => {
      for (const e of events) window.removeEventListener(e, reread);
      clearInterval(timer);
    };
  }, []);
  if (state.phase !== 'offline') return null;
  return (
    <div className="sync-banner" role="status">
      <span className="sync-banner-dot" aria-hidden />
      <b>Working offline — your changes are saved on this device.</b>
      <span className="sync-banner-when">{syncedText(at)}</span>
    </div>
  );
}
