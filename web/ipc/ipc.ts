// The command client: the one road from views and stores to a backend. Each call goes to the
// team server (signed in, server-routed), a fixed answer or refusal (signed in, neither
// routed nor local-only), or the host's backend; without a host, the in-memory preview mock.
import {
  NotOnServerError,
  invoke_offline_aware,
  is_server_routed,
  is_signed_in,
  route_server_command,
  start_offline_sync,
} from '../team-server/serverTransport';

export { NotOnServerError };

export type Args = Record<string, unknown>;
type Obj = Record<string, unknown>;

export const LOCAL_ONLY: ReadonlySet<string> = new Set([
  'app_version',
  'check_for_update',
  'get_auto_update',
  'set_auto_update',
  'data_dir',
  'load_setting',
  'load_settings',
  'save_setting',
  'save_document',
  'write_text_file',
  'get_files_root',
  'set_files_root',
  'get_project_folder',
  'read_attachment_source',
  'open_server_file',
  'check_auto_backup',
  'last_backup_check',
  'bulk_backup_all',
  'inspect_backup',
  'restore_backup',
  'share_seal_bundle',
]);

export const SERVER_DEFAULTS: Readonly<Record<string, unknown>> = Object.freeze({
  share_list: [],
  update_counts: {},
  eval_formulas: {},
});

// The host is injected before any module runs; look once.
const host: VeloraHost | null =
  typeof window !== 'undefined' ? (window.__VELORA_HOST__ ?? null) : null;

export function hasHost(): boolean {
  return host !== null;
}

// Errors arrive as Error objects (front end) or plain text (host): show either as its text.
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && typeof (e as Obj).message === 'string') {
    return (e as Obj).message as string;
  }
  return String(e);
}

export async function backendInvoke<T = unknown>(name: string, args?: Args): Promise<T> {
  if (is_signed_in()) {
    if (is_server_routed(name)) {
      const a = args ?? {};
      return (await invoke_offline_aware(name, a, (key, sent) =>
        route_server_command(name, sent, key),
      )) as T;
    }
    if (!LOCAL_ONLY.has(name)) {
      if (Object.hasOwn(SERVER_DEFAULTS, name)) return structuredClone(SERVER_DEFAULTS[name]) as T;
      throw new NotOnServerError(name);
    }
  }
  if (host) return (await host.invoke(name, args ?? {})) as T;
  return (await previewInvoke(name, args ?? {})) as T;
}

const call = <T = unknown>(name: string, args?: Args) => backendInvoke<T>(name, args);

export const api = {
  listBoards: () => call('list_boards'),
  listDeletedBoards: () => call('list_deleted_boards'),
  restoreDeletedBoard: (boardId: string) => call('restore_deleted_board', { boardId }),
  notesList: () => call('notes_list'),
  noteSave: (note: unknown) => call('note_save', { note }),
  noteDelete: (id: string) => call('note_delete', { id }),
  noteSetPin: (id: string, pinned: boolean) => call('note_set_pin', { id, pinned }),
  notesReorder: (ids: string[]) => call('notes_reorder', { ids }),
  notesDue: () => call('notes_due'),
  notesListDeleted: () => call('notes_list_deleted'),
  noteRestore: (id: string) => call('note_restore', { id }),
  notesPurge: () => call('notes_purge'),
  programmesList: () => call('programmes_list'),
  programmeSave: (programme: unknown) => call('programme_save', { programme }),
  programmeDelete: (id: string) => call('programme_delete', { id }),
  programmeSetArchived: (id: string, archived: boolean) =>
    call('programme_set_archived', { id, archived }),
  createBoard: (
    name: string,
    icon?: string,
    kind?: string,
    scaffold?: boolean,
    visibility?: string,
    details?: { description?: string; color?: string },
  ) => call('create_board', { name, icon, kind, scaffold, visibility, ...details }),
  renameBoard: (boardId: string, name: string) => call('rename_board', { boardId, name }),
  deleteBoard: (boardId: string) => call('delete_board', { boardId }),
  getBoard: (boardId: string) => call('get_board', { boardId }),
  /** The board with only its first `rows` rows in view order (marked `rest`), or the whole
   *  board when it has no more; null when signed in, whose reads always come whole. */
  getBoardFirstRows: (boardId: string, rows: number) =>
    is_signed_in() ? Promise.resolve(null) : call('get_board', { boardId, firstRows: rows }),
  createGroup: (boardId: string, title: string, color?: string) =>
    call('create_group', { boardId, title, color }),
  updateGroup: (groupId: string, fields: Obj) => call('update_group', { groupId, ...fields }),
  deleteGroup: (groupId: string) => call('delete_group', { groupId }),
  createColumn: (boardId: string, title: string, kind: string, settings?: unknown) =>
    call('create_column', { boardId, title, kind, settings }),
  updateColumn: (columnId: string, fields: Obj) => call('update_column', { columnId, ...fields }),
  deleteColumn: (columnId: string) => call('delete_column', { columnId }),
  createItem: (boardId: string, groupId: string, name: string, parentId?: string | null) =>
    call<string>('create_item', { boardId, groupId, parentId: parentId ?? null, name }),
  updateItem: (itemId: string, fields: Obj) => call('update_item', { itemId, ...fields }),
  deleteItem: (itemId: string) => call('delete_item', { itemId }),
  restoreItem: (itemId: string) => call('restore_item', { itemId }),
  recycleBin: (boardId: string) => call('recycle_bin', { boardId }),
  setCell: (itemId: string, columnId: string, value: unknown, boardId?: string | null) =>
    call('set_cell', boardId ? { itemId, columnId, value, boardId } : { itemId, columnId, value }),
  addUpdate: (itemId: string, body: string, parentId?: string | null, files?: unknown) =>
    call('add_update', { itemId, body, parentId, files }),
  listUpdates: (itemId: string) => call('list_updates', { itemId }),
  setDependency: (predId: string, succId: string, kind?: string, lag?: number) =>
    call('set_dependency', { predId, succId, kind, lag }),
  removeDependency: (predId: string, succId: string) =>
    call('remove_dependency', { predId, succId }),
  computeSchedule: (
    boardId: string,
    timelineColumn: string,
    writeBack = false,
    cascadeFrom?: string | null,
  ) =>
    call('compute_schedule', {
      boardId,
      timelineColumn,
      writeBack,
      cascadeFrom: cascadeFrom ?? null,
    }),
  evalFormulas: (boardId: string) => call('eval_formulas', { boardId }),
  saveAutomation: (boardId: string, rule: Obj) => call('save_automation', { boardId, ...rule }),
  toggleAutomation: (id: string, enabled: 0 | 1) => call('toggle_automation', { id, enabled }),
  deleteAutomation: (id: string) => call('delete_automation', { id }),
  runTimeAutomations: (boardId: string) => call('run_time_automations', { boardId }),
  search: (query: string, boardId?: string | null) => call('search_items', { query, boardId }),
  auditLog: (boardId: string | null, limit = 400) => call('audit_log', { boardId, limit }),
  undoAudit: (id: number | string) => call('undo_audit', { id }),
  upsertPerson: (person: Obj) => call('upsert_person', person),
  deletePerson: (id: string) => call('delete_person', { id }),
  logTime: (itemId: string, seconds: number, note?: string) =>
    call('log_time', { itemId, seconds, note }),
  exportProject: (boardId: string, dest: string) => call('export_project', { boardId, dest }),
  importProject: (src: string) => call('import_project', { src }),
  createFromTemplate: (template: unknown, name: string) =>
    call('create_from_template', { template, name }),
  saveAsTemplate: (
    boardId: string,
    name: string,
    category?: string,
    scope?: string,
    visibility?: string,
  ) => call('save_as_template', { boardId, name, category, scope, visibility }),
  templateOverview: () => call('template_overview'),
  templateUpdate: (id: string, fields: Obj) => call('template_update', { id, ...fields }),
  templateBuiltinSet: (kind: string, key: string, hidden: 0 | 1) =>
    call('template_builtin_set', { kind, key, hidden }),
  docTemplatesList: () => call('doc_templates_list'),
  docTemplateSave: (template: unknown, visibility?: string) =>
    call('doc_template_save', { template, visibility }),
  docTemplateDelete: (id: string) => call('doc_template_delete', { id }),
  listTemplates: () => call('list_templates'),
  applySavedTemplate: (boardId: string, templateId: string, replace = true) =>
    call('apply_saved_template', { boardId, templateId, replace }),
  deleteTemplate: (id: string) => call('delete_template', { id }),
  dataDir: () => call('data_dir'),
  getFilesRoot: () => call('get_files_root'),
  writeTextFile: (dest: string, contents: string) => call('write_text_file', { dest, contents }),
  setFilesRoot: (path: string) => call('set_files_root', { path }),
  getProjectFolder: (boardId: string) => call('get_project_folder', { boardId }),
  archiveBoard: (boardId: string) => call('archive_board', { boardId }),
  restoreBoard: (boardId: string) => call('restore_board', { boardId }),
  listContacts: (boardId: string) => call('list_contacts', { boardId }),
  upsertContact: (boardId: string, contact: Obj) => call('upsert_contact', { boardId, ...contact }),
  deleteContact: (id: string) => call('delete_contact', { id }),
  listViews: (boardId: string) => call('list_views', { boardId }),
  saveView: (boardId: string, view: Obj) => call('save_view', { boardId, ...view }),
  deleteView: (id: string) => call('delete_view', { id }),
  emptyRecycleBin: (boardId: string) => call('empty_recycle_bin', { boardId }),
  purgeDeleted: (boardId?: string | null) => call('purge_deleted', { boardId: boardId ?? null }),
  erasePerson: (id: string) => call('erase_person', { id }),
  duplicateItem: (itemId: string) => call('duplicate_item', { itemId }),
  reorderItems: (updates: [string, string, number][]) => call('reorder_items', { updates }),
  reorderColumns: (updates: [string, number][]) => call('reorder_columns', { updates }),
  attachFiles: (boardId: string, srcs: string[]) => call('attach_files', { boardId, srcs }),
  saveDocument: (boardId: string, name: string, html: string) =>
    call('save_document', { boardId, name, html }),
  removeAttachment: (rel: string) => call('remove_attachment', { rel }),
  openAttachment: (rel: string, boardId?: string) => call('open_attachment', { rel, boardId }),
  listBoardFiles: (boardId: string) => call('list_board_files', { boardId }),
  keepFileOffline: (rel: string, on: boolean, boardId?: string) =>
    call('keep_file_offline', { rel, on, boardId }),
  updateCounts: (boardId: string) => call('update_counts', { boardId }),
  bulkSetCell: (boardId: string, itemIds: string[], columnId: string, value: unknown) =>
    call('bulk_set_cell', { boardId, itemIds, columnId, value }),
  bulkMoveItems: (itemIds: string[], groupId: string) =>
    call('bulk_move_items', { itemIds, groupId }),
  bulkDeleteItems: (itemIds: string[]) => call('bulk_delete_items', { itemIds }),
  runDateAutomations: (boardId: string) => call('run_date_automations', { boardId }),
  saveBaseline: (boardId: string, name: string, note?: string) =>
    call('save_baseline', { boardId, name, note }),
  listBaselines: (boardId: string) => call('list_baselines', { boardId }),
  deleteBaseline: (id: string) => call('delete_baseline', { id }),
  baselineVariance: (baselineId: string) => call('baseline_variance', { baselineId }),
  rosterList: (boardId: string) => call('roster_list', { boardId }),
  rosterAdd: (boardId: string, entry: Obj) => call('roster_add', { boardId, ...entry }),
  rosterRemove: (id: string) => call('roster_remove', { id }),
  listRaid: (boardId: string) => call('list_raid', { boardId }),
  upsertRaid: (boardId: string, entry: Obj) => call('upsert_raid', { boardId, ...entry }),
  deleteRaid: (id: string) => call('delete_raid', { id }),
  listRaidUpdates: (raidId: string) => call('list_raid_updates', { raidId }),
  addRaidUpdate: (raidId: string, body: string, extra?: Obj) =>
    call('add_raid_update', { raidId, body, ...extra }),
  deleteRaidUpdate: (id: string) => call('delete_raid_update', { id }),
  setPersonRate: (personId: string, rate: number) => call('set_person_rate', { personId, rate }),
  setBoardBudget: (boardId: string, budget: number | null, currency?: string) =>
    call('set_board_budget', { boardId, budget, currency }),
  costRollup: (boardId: string) => call('cost_rollup', { boardId }),
  boardAt: (boardId: string, ts: number) => call('board_at', { boardId, ts }),
  appVersion: () => call<string>('app_version'),
  checkUpdate: (url?: string | null) => call('check_for_update', { url: url ?? null }),
  getAutoUpdate: () => call<boolean>('get_auto_update'),
  setAutoUpdate: (enabled: boolean) => call('set_auto_update', { enabled }),
};

export type Api = typeof api;

// ---- Settings helpers (always local)

export const loadSetting = (key: string) => backendInvoke<string | null>('load_setting', { key });
export const loadSettings = (prefixes: string[]) =>
  backendInvoke<Record<string, string>>('load_settings', { prefixes });
export const saveSetting = (key: string, value: string) =>
  backendInvoke('save_setting', { key, value });
export const checkAutoBackup = () => backendInvoke('check_auto_backup');
export const lastBackupCheck = () => backendInvoke('last_backup_check');

// ---- Backend events

export async function onBackendEvent(
  name: string,
  cb: (payload: unknown) => void,
): Promise<() => void> {
  const none = () => {};
  if (!host) return none;
  try {
    return await host.listen(name, cb);
  } catch {
    return none;
  }
}

// ---- File pickers (the host's native dialogs, or the browser's own picker and downloads)

export interface FileFilter {
  name: string;
  extensions: string[];
}

const PROJECT_FILTER: FileFilter = { name: 'Velora project', extensions: ['velora'] };

export async function pickSavePath(
  defaultPath?: string,
  filter: FileFilter = PROJECT_FILTER,
): Promise<string | null> {
  if (!host) {
    console.warn('Export needs the desktop app.');
    return null;
  }
  return (await host.dialog.save({ defaultPath, filters: [filter] })) ?? null;
}

export async function pickExportPath(
  name: string,
  filter: FileFilter = PROJECT_FILTER,
): Promise<string | null> {
  let folder = '';
  try {
    const root = (await api.getFilesRoot()) as { folder?: unknown } | null;
    folder = typeof root?.folder === 'string' ? root.folder : '';
  } catch {
    // no files root: the name alone
  }
  const sep = folder.includes('\\') ? '\\' : '/';
  const trimmed = folder.replace(/[\\/]+$/, '');
  return pickSavePath(folder ? trimmed + sep + name : name, filter);
}

/** Hands a file written to a save dialog's path on to the host, which in a browser downloads
 *  it. The text naming where it went: the path, or the downloaded file's name. */
export async function deliverSaved(path: string): Promise<string> {
  if (!host?.dialog.saved) return path;
  return host.dialog.saved(path);
}

export async function pickOpenPath(filter: FileFilter = PROJECT_FILTER): Promise<string | null> {
  if (!host) {
    console.warn('Import needs the desktop app.');
    return null;
  }
  const got = await host.dialog.open({ multiple: false, filters: [filter] });
  return Array.isArray(got) ? (got[0] ?? null) : (got ?? null);
}

export async function pickFolder(title = 'Choose a folder'): Promise<string | null> {
  if (!host) {
    console.warn('Choosing a folder needs the desktop app.');
    return null;
  }
  const got = await host.dialog.open({ directory: true, title });
  return Array.isArray(got) ? (got[0] ?? null) : (got ?? null);
}

/** The backend's own sentence when it has no command of that name, else null. An empty call
 *  is refused at its arguments by a command that exists, so it runs nothing. */
export async function missingCommand(name: string): Promise<string | null> {
  try {
    await backendInvoke(name, {});
  } catch (e) {
    const text = errorText(e);
    if (text === `Command ${name} not found`) return text;
  }
  return null;
}

export async function pickFiles(): Promise<string[]> {
  if (!host) {
    console.warn('Attachments need the desktop app.');
    return [];
  }
  const got = await host.dialog.open({ multiple: true });
  if (got === null || got === undefined) return [];
  return Array.isArray(got) ? got : [got];
}

// ---- Offline sync

export function startOfflineMode(): void {
  start_offline_sync(backendInvoke);
}

// ---- Preview mock: lets the screens draw in a plain browser. Nothing persists.

const VIEW_ORDER: [string, string][] = [
  ['table', 'Table'],
  ['kanban', 'Board'],
  ['timeline', 'Timeline'],
  ['workload', 'Workload'],
  ['docs', 'Docs'],
  ['calendar', 'Calendar'],
  ['chart', 'Chart'],
  ['keymilestones', 'Key milestones'],
  ['raid', 'RAID log'],
  ['files', 'Files'],
  ['automations', 'Automations'],
  ['baselines', 'Baselines'],
  ['forecast', 'Forecast'],
  ['scrum', 'Scrum board'],
  ['dashboard', 'Dashboard'],
  ['pnotes', 'Notes'],
];

const EMPTY_LISTS = new Set([
  'list_deleted_boards',
  'notes_due',
  'notes_list_deleted',
  'programmes_list',
  'recycle_bin',
  'list_updates',
  'audit_log',
  'search_items',
  'list_templates',
  'doc_templates_list',
  'list_contacts',
  'list_baselines',
  'roster_list',
  'list_raid',
  'list_raid_updates',
  'share_list',
  'attach_files',
]);
const EMPTY_OBJECTS = new Set([
  'update_counts',
  'eval_formulas',
  'template_overview',
  'cost_rollup',
  'baseline_variance',
  'get_files_root',
]);
const ZERO_COUNTS = new Set(['purge_deleted', 'empty_recycle_bin', 'notes_purge']);

function mockId(): string {
  let s = '';
  while (s.length < 7) s += Math.floor(Math.random() * 36).toString(36);
  return 'mock-' + s;
}

const mock = {
  settings: new Map<string, string>(),
  notes: null as unknown[] | null,
};

function mockNotes(): unknown[] {
  if (mock.notes === null) {
    try {
      const parsed: unknown = JSON.parse(localStorage.getItem('velora.demo.notes') ?? '[]');
      mock.notes = Array.isArray(parsed) ? parsed : [];
    } catch {
      mock.notes = [];
    }
  }
  return mock.notes;
}

const emptyRun = () => ({ fired: [], notifications: [], errors: [] });

export async function previewInvoke(name: string, a: Args): Promise<unknown> {
  switch (name) {
    case 'list_boards':
      return [];
    case 'get_board':
      throw 'Project not found';
    case 'create_item':
      return mockId();
    case 'set_cell':
    case 'bulk_set_cell':
      return emptyRun();
    case 'list_views':
      return VIEW_ORDER.map(([kind, label], pos) => ({
        id: `mock-view-${a.boardId}-${kind}`,
        board_id: a.boardId,
        name: label,
        kind,
        config: '{}',
        pos,
      }));
    case 'notes_list':
      return mockNotes();
    case 'load_setting':
      return mock.settings.get(String(a.key)) ?? null;
    case 'load_settings': {
      const prefixes = Array.isArray(a.prefixes) ? a.prefixes.map(String) : [];
      return Object.fromEntries(
        [...mock.settings].filter(([k, v]) => v !== '' && prefixes.some((p) => k.startsWith(p))),
      );
    }
    case 'save_setting':
      mock.settings.set(String(a.key), String(a.value));
      return null;
  }
  if (EMPTY_LISTS.has(name)) return [];
  if (EMPTY_OBJECTS.has(name)) return {};
  if (ZERO_COUNTS.has(name)) return 0;
  return null;
}
