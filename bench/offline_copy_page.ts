// What bench/offline_copy.mjs drives inside its page: the offline copy over the command mapping,
// as the command client installs it, without the screens.
import {
  mark_reachable,
  mark_unreachable,
} from "../web/team-server/reachability";
import { route_server_command } from "../web/team-server/routing/routeCommand";
import { invoke_offline_aware } from "../web/team-server/offline/offlineInvoke";
import { use_offline_copy } from "../web/team-server/offline/offlineSync";
import { set_review_invoke } from "../web/team-server/offline/reviewReplay";
import { set_sync_invoke } from "../web/team-server/offline/syncPass";

export {
  flush_offline_writes,
  offline_queue,
  offline_queue_length,
  replay_offline_queue,
  reset_offline_store,
  sync_offline_copy,
  last_sync_stats,
  wait_offline_load,
} from "../web/team-server/offline";

export const run = (cmd: string, args: Record<string, unknown> = {}) =>
  invoke_offline_aware(cmd, args, (key, sent) =>
    route_server_command(cmd, sent, key),
  );

export function install(): void {
  use_offline_copy();
  set_sync_invoke(run);
  set_review_invoke(run);
}

export const go_offline = () =>
  mark_unreachable("Cannot reach the Crew Server.", true);
export const go_online = () => mark_reachable();
