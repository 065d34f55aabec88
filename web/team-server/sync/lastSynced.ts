// When this computer last heard from the team server, for every screen that says so: the later
// of the offline copy's last read and the open board's last fetch, so two banners shown together
// never name two different times.
import { last_server_read } from '../offline/offlineLimit';
import { sync_state } from './syncState';

export function last_synced_at(): number | null {
  const at = Math.max(last_server_read() ?? 0, sync_state().lastFetchedAt || 0);
  return at > 0 ? at : null;
}
