// Team-server client: the facade the rest of the program imports. The request layer, the
// reachability model, the session and the gate live in the modules beside it; the command
// mapping and the offline store behind routed calls come later, and until then a routed call is
// refused rather than silently run elsewhere.

import { team_server_address } from './serverAddress';
import { session_token } from './serverUser';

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

export function is_signed_in(): boolean {
  const token = session_token();
  return team_server_address.trim() !== '' && token !== null && token !== '';
}

export class NotOnServerError extends Error {
  constructor(command: string) {
    super(
      "This feature isn't on the company server yet, so nothing was saved (" +
        command +
        '). It still works in the Solo app.',
    );
    this.name = 'NotOnServerError';
  }
}

const SERVER_ROUTED: ReadonlySet<string> = new Set([
  'list_boards',
  'get_board',
  'set_cell',
  'create_board',
  'create_from_template',
  'purge_deleted',
  'erase_person',
  'create_group',
  'update_group',
  'delete_group',
  'create_column',
  'update_column',
  'delete_column',
  'create_item',
  'update_item',
  'delete_item',
  'restore_item',
  'recycle_bin',
  'reorder_items',
  'rename_board',
  'delete_board',
  'list_views',
  'save_view',
  'delete_view',
  'reorder_columns',
  'bulk_set_cell',
  'bulk_move_items',
  'bulk_delete_items',
  'list_updates',
  'add_update',
  'save_automation',
  'toggle_automation',
  'delete_automation',
  'run_time_automations',
  'run_date_automations',
  'audit_log',
  'undo_audit',
  'log_time',
  'upsert_person',
  'delete_person',
  'notes_list',
  'note_save',
  'note_delete',
  'note_restore',
  'note_set_pin',
  'notes_reorder',
  'notes_due',
  'notes_list_deleted',
  'notes_purge',
  'list_templates',
  'save_as_template',
  'apply_saved_template',
  'delete_template',
  'template_overview',
  'template_update',
  'template_builtin_set',
  'doc_templates_list',
  'doc_template_save',
  'doc_template_delete',
  'list_contacts',
  'upsert_contact',
  'delete_contact',
  'roster_list',
  'roster_add',
  'roster_remove',
  'list_raid',
  'upsert_raid',
  'delete_raid',
  'list_raid_updates',
  'add_raid_update',
  'delete_raid_update',
  'set_dependency',
  'remove_dependency',
  'archive_board',
  'restore_board',
  'list_deleted_boards',
  'restore_deleted_board',
  'attach_files',
  'remove_attachment',
  'open_attachment',
  'keep_file_offline',
  'empty_recycle_bin',
  'duplicate_item',
  'search_items',
  'compute_schedule',
  'programmes_list',
  'programme_save',
  'programme_delete',
  'programme_set_archived',
  'save_baseline',
  'list_baselines',
  'delete_baseline',
  'baseline_variance',
  'set_person_rate',
  'set_board_budget',
  'cost_rollup',
]);

export function is_server_routed(name: string): boolean {
  return SERVER_ROUTED.has(name);
}

export type Args = Record<string, unknown>;

export async function route_server_command(name: string, _args: Args): Promise<unknown> {
  throw new NotOnServerError(name);
}

export async function invoke_offline_aware(
  _name: string,
  _args: Args,
  call: () => Promise<unknown>,
): Promise<unknown> {
  return call();
}

export function start_offline_sync(
  _invoke: (name: string, args?: Args) => Promise<unknown>,
): void {}
