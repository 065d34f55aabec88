// The offline copy behind every routed command: sealed store, queue, review and replay, files.

export {
  invoke_offline_aware,
  NOT_SAVED_TEXT,
  LIMIT_TEXT,
  NEEDS_CONNECTION_TEXT,
  NO_COPY_TEXT,
} from './offlineInvoke';
export { start_offline_sync, use_offline_copy } from './offlineSync';
export {
  sync_offline_copy,
  set_board_offline,
  offline_board_summary,
  offline_cache_stats,
  last_sync_stats,
  purge_board_copy,
  drop_board_copy,
  type SyncStats,
  type BoardSummary,
} from './syncPass';
export {
  review_offline_queue,
  replay_offline_queue,
  discard_offline_queue,
  type ReplayFailure,
  type ReplayResult,
  type ReviewCopy,
} from './reviewReplay';
export {
  reset_offline_store,
  flush_offline_writes,
  wait_offline_load,
  key_status as offline_key_status,
  type OfflineQueueEntry,
  type OfflineFileEntry,
} from './offlineState';
export {
  offline_days_limit,
  days_since_server_read,
  offline_lock_active,
  last_server_read,
} from './offlineLimit';
export {
  read_offline_file,
  store_offline_file,
  pin_offline_file,
  drop_offline_file,
  offline_file_entry,
  offline_file_entries,
  clear_offline_files,
  FILES_LIMIT_BYTES,
} from './offlineFilesStore';

import { queue } from './offlineState';

export const offline_queue = () => structuredClone(queue);
export const offline_queue_length = () => queue.length;
