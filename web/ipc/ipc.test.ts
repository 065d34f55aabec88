// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../team-server/serverTransport', async (importOriginal) => {
  const real = await importOriginal<typeof import('../team-server/serverTransport')>();
  return {
    ...real,
    route_server_command: vi.fn(async (name: string, args: unknown) => ({ server: name, args })),
    invoke_offline_aware: vi.fn(
      async (_n: string, a: unknown, call: (k: string, a: unknown) => Promise<unknown>) =>
        await call('key', a),
    ),
  };
});

const host = {
  kind: 'desktop' as const,
  invoke: vi.fn(async (cmd: string, args?: Record<string, unknown>): Promise<unknown> => ({
    local: cmd,
    args,
  })),
  listen: vi.fn(async () => () => {}),
  dialog: {
    message: vi.fn(async () => {}),
    open: vi.fn(async (): Promise<string | string[] | null> => null),
    save: vi.fn(async (_opts: unknown): Promise<string | null> => null),
  },
  opener: { openUrl: vi.fn(async () => {}), revealItemInDir: vi.fn(async () => {}) },
};

let ipc: typeof import('./ipc');
let transport: typeof import('../team-server/serverTransport');

beforeAll(async () => {
  window.__VELORA_HOST__ = host;
  ipc = await import('./ipc');
  transport = await import('../team-server/serverTransport');
});

beforeEach(() => {
  localStorage.clear();
  vi.clearAllMocks();
});

const signIn = () => localStorage.setItem('velora.server.token', 'tok');

// Every api method with sample arguments and the command and argument object it must send.
// `{}` stands for a command without arguments.
const SHAPES: [string, unknown[], string, Record<string, unknown>][] = [
  ['listBoards', [], 'list_boards', {}],
  ['listDeletedBoards', [], 'list_deleted_boards', {}],
  ['restoreDeletedBoard', ['b1'], 'restore_deleted_board', { boardId: 'b1' }],
  ['notesList', [], 'notes_list', {}],
  ['noteSave', [{ title: 'n' }], 'note_save', { note: { title: 'n' } }],
  ['noteDelete', ['n1'], 'note_delete', { id: 'n1' }],
  ['noteSetPin', ['n1', true], 'note_set_pin', { id: 'n1', pinned: true }],
  ['notesReorder', [['a', 'b']], 'notes_reorder', { ids: ['a', 'b'] }],
  ['notesDue', [], 'notes_due', {}],
  ['notesListDeleted', [], 'notes_list_deleted', {}],
  ['noteRestore', ['n1'], 'note_restore', { id: 'n1' }],
  ['notesPurge', [], 'notes_purge', {}],
  ['programmesList', [], 'programmes_list', {}],
  ['programmeSave', [{ name: 'P' }], 'programme_save', { programme: { name: 'P' } }],
  ['programmeDelete', ['p1'], 'programme_delete', { id: 'p1' }],
  ['programmeSetArchived', ['p1', true], 'programme_set_archived', { id: 'p1', archived: true }],
  [
    'createBoard',
    ['B', '📋', 'project', true, 'private'],
    'create_board',
    { name: 'B', icon: '📋', kind: 'project', scaffold: true, visibility: 'private' },
  ],
  [
    'createBoard',
    ['B', '', 'project', true, undefined, { description: 'Why', color: '#a855f7' }],
    'create_board',
    {
      name: 'B',
      icon: '',
      kind: 'project',
      scaffold: true,
      visibility: undefined,
      description: 'Why',
      color: '#a855f7',
    },
  ],
  ['renameBoard', ['b1', 'N'], 'rename_board', { boardId: 'b1', name: 'N' }],
  ['deleteBoard', ['b1'], 'delete_board', { boardId: 'b1' }],
  ['getBoard', ['b1'], 'get_board', { boardId: 'b1' }],
  [
    'createGroup',
    ['b1', 'G', '#fff'],
    'create_group',
    { boardId: 'b1', title: 'G', color: '#fff' },
  ],
  [
    'updateGroup',
    ['g1', { title: 'T', pos: 2 }],
    'update_group',
    { groupId: 'g1', title: 'T', pos: 2 },
  ],
  ['deleteGroup', ['g1'], 'delete_group', { groupId: 'g1' }],
  [
    'createColumn',
    ['b1', 'C', 'status', { labels: [] }],
    'create_column',
    { boardId: 'b1', title: 'C', kind: 'status', settings: { labels: [] } },
  ],
  ['updateColumn', ['c1', { width: 90 }], 'update_column', { columnId: 'c1', width: 90 }],
  ['deleteColumn', ['c1'], 'delete_column', { columnId: 'c1' }],
  [
    'createItem',
    ['b1', 'g1', 'Item'],
    'create_item',
    { boardId: 'b1', groupId: 'g1', parentId: null, name: 'Item' },
  ],
  [
    'createItem',
    ['b1', 'g1', 'Sub', 'i0'],
    'create_item',
    { boardId: 'b1', groupId: 'g1', parentId: 'i0', name: 'Sub' },
  ],
  ['updateItem', ['i1', { name: 'X' }], 'update_item', { itemId: 'i1', name: 'X' }],
  ['deleteItem', ['i1'], 'delete_item', { itemId: 'i1' }],
  ['restoreItem', ['i1'], 'restore_item', { itemId: 'i1' }],
  ['recycleBin', ['b1'], 'recycle_bin', { boardId: 'b1' }],
  ['setCell', ['i1', 'c1', 5], 'set_cell', { itemId: 'i1', columnId: 'c1', value: 5 }],
  [
    'setCell',
    ['i1', 'c1', null, 'b1'],
    'set_cell',
    { itemId: 'i1', columnId: 'c1', value: null, boardId: 'b1' },
  ],
  [
    'addUpdate',
    ['i1', 'hi', null, []],
    'add_update',
    { itemId: 'i1', body: 'hi', parentId: null, files: [] },
  ],
  ['listUpdates', ['i1'], 'list_updates', { itemId: 'i1' }],
  [
    'setDependency',
    ['a', 'b', 'FS', 2],
    'set_dependency',
    { predId: 'a', succId: 'b', kind: 'FS', lag: 2 },
  ],
  ['removeDependency', ['a', 'b'], 'remove_dependency', { predId: 'a', succId: 'b' }],
  [
    'computeSchedule',
    ['b1', 'c1'],
    'compute_schedule',
    { boardId: 'b1', timelineColumn: 'c1', writeBack: false, cascadeFrom: null },
  ],
  [
    'computeSchedule',
    ['b1', 'c1', true, 'i1'],
    'compute_schedule',
    { boardId: 'b1', timelineColumn: 'c1', writeBack: true, cascadeFrom: 'i1' },
  ],
  ['evalFormulas', ['b1'], 'eval_formulas', { boardId: 'b1' }],
  [
    'saveAutomation',
    ['b1', { name: 'R', trigger: {} }],
    'save_automation',
    { boardId: 'b1', name: 'R', trigger: {} },
  ],
  ['toggleAutomation', ['a1', 1], 'toggle_automation', { id: 'a1', enabled: 1 }],
  ['deleteAutomation', ['a1'], 'delete_automation', { id: 'a1' }],
  ['runTimeAutomations', ['b1'], 'run_time_automations', { boardId: 'b1' }],
  ['search', ['q', 'b1'], 'search_items', { query: 'q', boardId: 'b1' }],
  ['auditLog', ['b1'], 'audit_log', { boardId: 'b1', limit: 400 }],
  ['auditLog', ['b1', 10], 'audit_log', { boardId: 'b1', limit: 10 }],
  ['undoAudit', [7], 'undo_audit', { id: 7 }],
  ['upsertPerson', [{ id: 'p', name: 'Ann' }], 'upsert_person', { id: 'p', name: 'Ann' }],
  ['deletePerson', ['p'], 'delete_person', { id: 'p' }],
  ['logTime', ['i1', 60, 'n'], 'log_time', { itemId: 'i1', seconds: 60, note: 'n' }],
  ['exportProject', ['b1', '/x'], 'export_project', { boardId: 'b1', dest: '/x' }],
  ['importProject', ['/x'], 'import_project', { src: '/x' }],
  [
    'createFromTemplate',
    [{ k: 1 }, 'N'],
    'create_from_template',
    { template: { k: 1 }, name: 'N' },
  ],
  [
    'saveAsTemplate',
    ['b1', 'T', 'cat', 'items', 'company'],
    'save_as_template',
    { boardId: 'b1', name: 'T', category: 'cat', scope: 'items', visibility: 'company' },
  ],
  ['templateOverview', [], 'template_overview', {}],
  ['templateUpdate', ['t1', { name: 'N' }], 'template_update', { id: 't1', name: 'N' }],
  [
    'templateBuiltinSet',
    ['board', 'k', 1],
    'template_builtin_set',
    { kind: 'board', key: 'k', hidden: 1 },
  ],
  ['docTemplatesList', [], 'doc_templates_list', {}],
  [
    'docTemplateSave',
    [{ name: 'D' }, 'private'],
    'doc_template_save',
    { template: { name: 'D' }, visibility: 'private' },
  ],
  ['docTemplateDelete', ['d1'], 'doc_template_delete', { id: 'd1' }],
  ['listTemplates', [], 'list_templates', {}],
  [
    'applySavedTemplate',
    ['b1', 't1'],
    'apply_saved_template',
    { boardId: 'b1', templateId: 't1', replace: true },
  ],
  [
    'applySavedTemplate',
    ['b1', 't1', false],
    'apply_saved_template',
    { boardId: 'b1', templateId: 't1', replace: false },
  ],
  ['deleteTemplate', ['t1'], 'delete_template', { id: 't1' }],
  ['dataDir', [], 'data_dir', {}],
  ['getFilesRoot', [], 'get_files_root', {}],
  ['writeTextFile', ['/a', 'x'], 'write_text_file', { dest: '/a', contents: 'x' }],
  ['setFilesRoot', ['/r'], 'set_files_root', { path: '/r' }],
  ['getProjectFolder', ['b1'], 'get_project_folder', { boardId: 'b1' }],
  ['archiveBoard', ['b1'], 'archive_board', { boardId: 'b1' }],
  ['restoreBoard', ['b1'], 'restore_board', { boardId: 'b1' }],
  ['listContacts', ['b1'], 'list_contacts', { boardId: 'b1' }],
  ['upsertContact', ['b1', { name: 'C' }], 'upsert_contact', { boardId: 'b1', name: 'C' }],
  ['deleteContact', ['c1'], 'delete_contact', { id: 'c1' }],
  ['listViews', ['b1'], 'list_views', { boardId: 'b1' }],
  [
    'saveView',
    ['b1', { id: 'v', name: 'V', kind: 'table' }],
    'save_view',
    { boardId: 'b1', id: 'v', name: 'V', kind: 'table' },
  ],
  ['deleteView', ['v'], 'delete_view', { id: 'v' }],
  ['emptyRecycleBin', ['b1'], 'empty_recycle_bin', { boardId: 'b1' }],
  ['purgeDeleted', [], 'purge_deleted', { boardId: null }],
  ['purgeDeleted', ['b1'], 'purge_deleted', { boardId: 'b1' }],
  ['erasePerson', ['p'], 'erase_person', { id: 'p' }],
  ['duplicateItem', ['i1'], 'duplicate_item', { itemId: 'i1' }],
  ['reorderItems', [[['i', 'g', 1]]], 'reorder_items', { updates: [['i', 'g', 1]] }],
  ['reorderColumns', [[['c', 100]]], 'reorder_columns', { updates: [['c', 100]] }],
  ['attachFiles', ['b1', ['/f']], 'attach_files', { boardId: 'b1', srcs: ['/f'] }],
  ['saveDocument', ['b1', 'D', '<p>'], 'save_document', { boardId: 'b1', name: 'D', html: '<p>' }],
  ['removeAttachment', ['r'], 'remove_attachment', { rel: 'r' }],
  ['openAttachment', ['r', 'b1'], 'open_attachment', { rel: 'r', boardId: 'b1' }],
  ['listBoardFiles', ['b1'], 'list_board_files', { boardId: 'b1' }],
  [
    'keepFileOffline',
    ['r', true, 'b1'],
    'keep_file_offline',
    { rel: 'r', on: true, boardId: 'b1' },
  ],
  ['updateCounts', ['b1'], 'update_counts', { boardId: 'b1' }],
  [
    'bulkSetCell',
    ['b1', ['i'], 'c', 1],
    'bulk_set_cell',
    { boardId: 'b1', itemIds: ['i'], columnId: 'c', value: 1 },
  ],
  ['bulkMoveItems', [['i'], 'g'], 'bulk_move_items', { itemIds: ['i'], groupId: 'g' }],
  ['bulkDeleteItems', [['i']], 'bulk_delete_items', { itemIds: ['i'] }],
  ['runDateAutomations', ['b1'], 'run_date_automations', { boardId: 'b1' }],
  ['saveBaseline', ['b1', 'B', 'n'], 'save_baseline', { boardId: 'b1', name: 'B', note: 'n' }],
  ['listBaselines', ['b1'], 'list_baselines', { boardId: 'b1' }],
  ['deleteBaseline', ['x'], 'delete_baseline', { id: 'x' }],
  ['baselineVariance', ['x'], 'baseline_variance', { baselineId: 'x' }],
  ['rosterList', ['b1'], 'roster_list', { boardId: 'b1' }],
  ['rosterAdd', ['b1', { userId: 'u' }], 'roster_add', { boardId: 'b1', userId: 'u' }],
  ['rosterRemove', ['r1'], 'roster_remove', { id: 'r1' }],
  ['listRaid', ['b1'], 'list_raid', { boardId: 'b1' }],
  ['upsertRaid', ['b1', { kind: 'risk' }], 'upsert_raid', { boardId: 'b1', kind: 'risk' }],
  ['deleteRaid', ['r1'], 'delete_raid', { id: 'r1' }],
  ['listRaidUpdates', ['r1'], 'list_raid_updates', { raidId: 'r1' }],
  [
    'addRaidUpdate',
    ['r1', 'b', { status: 'closed' }],
    'add_raid_update',
    { raidId: 'r1', body: 'b', status: 'closed' },
  ],
  ['deleteRaidUpdate', ['u1'], 'delete_raid_update', { id: 'u1' }],
  ['setPersonRate', ['p', 50], 'set_person_rate', { personId: 'p', rate: 50 }],
  [
    'setBoardBudget',
    ['b1', 1000, 'GBP'],
    'set_board_budget',
    { boardId: 'b1', budget: 1000, currency: 'GBP' },
  ],
  ['costRollup', ['b1'], 'cost_rollup', { boardId: 'b1' }],
  ['boardAt', ['b1', 5], 'board_at', { boardId: 'b1', ts: 5 }],
  ['appVersion', [], 'app_version', {}],
  ['checkUpdate', [], 'check_for_update', { url: null }],
  ['checkUpdate', ['https://u'], 'check_for_update', { url: 'https://u' }],
  ['getBoardFirstRows', ['b1', 50], 'get_board', { boardId: 'b1', firstRows: 50 }],
  ['getAutoUpdate', [], 'get_auto_update', {}],
  ['setAutoUpdate', [false], 'set_auto_update', { enabled: false }],
];

describe('api argument shapes', () => {
  it('covers every method', () => {
    const tested = new Set(SHAPES.map((s) => s[0]));
    expect(Object.keys(ipc.api).filter((m) => !tested.has(m))).toEqual([]);
  });

  it.each(SHAPES)('%s%j sends %s', async (method, params, command, args) => {
    const fn = (ipc.api as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>)[
      method
    ];
    await fn(...params);
    expect(host.invoke).toHaveBeenCalledTimes(1);
    const [sentName, sentArgs] = host.invoke.mock.calls[0];
    expect(sentName).toBe(command);
    // Compared as sent over the wire: absent values are not keys.
    expect(JSON.parse(JSON.stringify(sentArgs))).toEqual(args);
  });

  it('sends no boardId key at all when setCell is given no board', async () => {
    await ipc.api.setCell('i1', 'c1', 'v');
    expect(host.invoke.mock.calls[0][1]).not.toHaveProperty('boardId');
  });

  it('sends the settings helpers as local commands', async () => {
    await ipc.loadSetting('k');
    await ipc.saveSetting('k', 'v');
    await ipc.checkAutoBackup();
    await ipc.lastBackupCheck();
    expect(host.invoke.mock.calls.map((c) => [c[0], c[1]])).toEqual([
      ['load_setting', { key: 'k' }],
      ['save_setting', { key: 'k', value: 'v' }],
      ['check_auto_backup', {}],
      ['last_backup_check', {}],
    ]);
  });
});

describe('backend choice', () => {
  it('sends everything to the host when signed out', async () => {
    for (const name of ['list_boards', 'share_list', 'export_project', 'roster_list']) {
      await expect(ipc.backendInvoke(name, { a: 1 })).resolves.toEqual({
        local: name,
        args: { a: 1 },
      });
    }
    expect(transport.route_server_command).not.toHaveBeenCalled();
  });

  it('passes the host refusal of an unknown command through unchanged', async () => {
    host.invoke.mockRejectedValueOnce('Command roster_list not found');
    await expect(ipc.api.rosterList('b1')).rejects.toBe('Command roster_list not found');
  });

  it('routes server commands through the offline wrapper when signed in', async () => {
    signIn();
    await expect(ipc.api.getBoard('b1')).resolves.toEqual({
      server: 'get_board',
      args: { boardId: 'b1' },
    });
    expect(transport.invoke_offline_aware).toHaveBeenCalledWith(
      'get_board',
      { boardId: 'b1' },
      expect.any(Function),
    );
    expect(host.invoke).not.toHaveBeenCalled();
  });

  it('asks for no first rows when signed in: a routed board always comes whole', async () => {
    signIn();
    await expect(ipc.api.getBoardFirstRows('b1', 50)).resolves.toBeNull();
    expect(host.invoke).not.toHaveBeenCalled();
    expect(transport.route_server_command).not.toHaveBeenCalled();
  });

  it.each(['save_setting', 'get_files_root', 'save_document', 'app_version'])(
    'keeps %s on the host when signed in',
    async (name) => {
      signIn();
      await ipc.backendInvoke(name, {});
      expect(host.invoke).toHaveBeenCalledWith(name, {});
      expect(transport.route_server_command).not.toHaveBeenCalled();
    },
  );

  it('answers the defaults without a request when signed in', async () => {
    signIn();
    await expect(ipc.backendInvoke('share_list')).resolves.toEqual([]);
    await expect(ipc.api.updateCounts('b1')).resolves.toEqual({});
    await expect(ipc.api.evalFormulas('b1')).resolves.toEqual({});
    expect(host.invoke).not.toHaveBeenCalled();
    expect(transport.route_server_command).not.toHaveBeenCalled();
  });

  it('hands out a fresh copy of a default each time', async () => {
    signIn();
    const first = (await ipc.backendInvoke('share_list')) as unknown[];
    first.push('mutated');
    const counts = (await ipc.backendInvoke('update_counts')) as Record<string, number>;
    counts.x = 1;
    await expect(ipc.backendInvoke('share_list')).resolves.toEqual([]);
    await expect(ipc.backendInvoke('update_counts')).resolves.toEqual({});
  });

  it.each(['export_project', 'import_project', 'board_at'])(
    'refuses %s when signed in, naming the command',
    async (name) => {
      signIn();
      const err = await ipc.backendInvoke(name, {}).catch((e: unknown) => e);
      expect(err).toBeInstanceOf(ipc.NotOnServerError);
      expect((err as Error).name).toBe('NotOnServerError');
      expect((err as Error).message).toBe(
        `This feature isn't on the company server yet, so nothing was saved (${name}). It still works in the Solo app.`,
      );
      expect(host.invoke).not.toHaveBeenCalled();
    },
  );

  it('follows a sign-out on the very next call', async () => {
    signIn();
    await ipc.api.listBoards();
    localStorage.removeItem('velora.server.token');
    await ipc.api.listBoards();
    expect(transport.route_server_command).toHaveBeenCalledTimes(1);
    expect(host.invoke).toHaveBeenCalledTimes(1);
    expect(host.invoke).toHaveBeenCalledWith('list_boards', {});
  });
});

describe('pickers and events inside the host', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [null, []],
    ['/one', ['/one']],
    [
      ['/a', '/b'],
      ['/a', '/b'],
    ],
  ])('pickFiles turns %j into %j', async (answer, list) => {
    host.dialog.open.mockResolvedValueOnce(answer);
    await expect(ipc.pickFiles()).resolves.toEqual(list);
    expect(host.dialog.open).toHaveBeenCalledWith({ multiple: true });
  });

  it.each([
    ['C:\\Users\\me\\Files\\\\', 'C:\\Users\\me\\Files\\Plan.velora'],
    ['/home/me/files/', '/home/me/files/Plan.velora'],
    ['', 'Plan.velora'],
  ])('pickExportPath under the files root %j offers %j', async (folder, expected) => {
    host.invoke.mockResolvedValueOnce({ folder });
    host.dialog.save.mockResolvedValueOnce('/chosen');
    await expect(ipc.pickExportPath('Plan.velora')).resolves.toBe('/chosen');
    expect(host.dialog.save).toHaveBeenCalledWith({
      defaultPath: expected,
      filters: [{ name: 'Velora project', extensions: ['velora'] }],
    });
  });

  it('pickExportPath falls back to the bare name when the files root fails', async () => {
    host.invoke.mockRejectedValueOnce('no root');
    await ipc.pickExportPath('x.velora');
    expect(host.dialog.save.mock.calls[0][0]).toMatchObject({ defaultPath: 'x.velora' });
  });

  it.each([
    [undefined, { name: 'Velora project', extensions: ['velora'] }],
    [
      { name: 'Velora backup', extensions: ['zip'] },
      { name: 'Velora backup', extensions: ['zip'] },
    ],
  ])('pickOpenPath with %j asks for one file of %j', async (filter, expected) => {
    host.dialog.open.mockResolvedValueOnce(['/b.zip']);
    await expect(ipc.pickOpenPath(filter)).resolves.toBe('/b.zip');
    expect(host.dialog.open).toHaveBeenCalledWith({ multiple: false, filters: [expected] });
  });

  it('pickFolder asks for a directory with the default title', async () => {
    host.dialog.open.mockResolvedValueOnce('/dir');
    await expect(ipc.pickFolder()).resolves.toBe('/dir');
    expect(host.dialog.open).toHaveBeenCalledWith({ directory: true, title: 'Choose a folder' });
  });

  it('onBackendEvent subscribes through the host and survives a failing subscription', async () => {
    const off = vi.fn();
    host.listen.mockResolvedValueOnce(off);
    const cb = vi.fn();
    await expect(ipc.onBackendEvent('automations-fired', cb)).resolves.toBe(off);
    expect(host.listen).toHaveBeenCalledWith('automations-fired', cb);
    host.listen.mockRejectedValueOnce(new Error('no'));
    const noop = await ipc.onBackendEvent('update-available', cb);
    expect(noop).not.toBe(off);
    expect(() => noop()).not.toThrow();
  });
});
