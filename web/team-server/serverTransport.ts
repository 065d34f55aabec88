// Team-server client: the facade the rest of the program imports. The request layer, the
// reachability model, the session and the gate live in the modules beside it, the command
// mapping under routing/, the offline copy behind routed calls under offline/.

export { team_server_address, built_in_team_server, server_base } from './serverAddress';
export { ServerError, is_network_error } from './serverError';
export {
  type ReachabilityState,
  reachability,
  is_offline,
  show_offline,
  mark_reachable,
  mark_unreachable,
  connection_problem_text,
  connection_short_text,
  CONNECTED_TEXT,
} from './reachability';
export { probe_now, wait_first_probe, start_reachability_monitor } from './reachabilityMonitor';
export {
  server_request,
  server_write_count,
  last_server_write_at,
  last_server_board,
  set_last_server_board,
  copy_answer_count,
} from './serverRequest';
export {
  type GetCacheStore,
  set_get_cache_store,
  cached_get,
  is_cacheable_get_path,
  get_cache_key,
} from './getCache';
export {
  download_server_file,
  download_to_file,
  export_user_data,
  download_server_backup,
} from './downloads';
export {
  type ServerUser,
  session_token,
  is_signed_in,
  stored_user,
  clear_session,
  is_admin_user,
  is_owner_user,
} from './serverUser';
export { type DeviceRecord, device_record, detect_os } from './device';
export { claim_session_owner, wipe_local_data, set_offline_reset } from './localData';
export { check_remote_wipe, probe_server_health } from './remoteWipe';
export * from './session';
export * from './secondStep';
export * from './anonymousCalls';
export * from './account';
export { qr_svg, QR_TOO_LONG } from './qrSvg';
export { safe_picture } from './pictureRule';
export * from './connectionFlow';
export * from './profileForm';
export * from './passwordRule';
export * from './companyConfig';
export * from './gateForms';
export { type GateStep, type GateState, useGate, CHECKING_TEXT } from './gateStore';
export { NotOnServerError } from './notOnServer';
export { open_board_events, type BoardEvent } from './sync/boardEvents';
export { sync_state, relative_time_text, type BoardSyncState } from './sync/syncState';
export { last_synced_at } from './sync/lastSynced';

// The routed commands and the helpers the team pages share with them.
export {
  route_server_command,
  is_server_routed,
  SERVER_ROUTED_COMMANDS,
} from './routing/routeCommand';
export { fetch_board, list_server_automations, raw_copy } from './routing/boardFetch';
export { merge_board_delta } from './routing/boardDelta';
export { shape_board_bundle } from './routing/boardShape';
export {
  type FetchInfo,
  type FetchCounters,
  last_fetch_info,
  board_fetch_counters,
  current_board_role,
  current_board_visibility,
  is_read_only_role,
} from './routing/boardState';
export { hashed_color, person_color } from './routing/colors';
export {
  ensure_workspace,
  create_server_board,
  current_workspace,
  set_current_workspace,
} from './routing/workspace';
export { hand_file_to_user } from './routing/fileCommands';
export { next_reminder_time } from './routing/reminders';
export { type OfflineFileStore, set_offline_file_store } from './routing/offlineFiles';

export type Args = Record<string, unknown>;

export * from './offline';
