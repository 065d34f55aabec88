// @vitest-environment jsdom
// Every routed command against a recording server: the requests it sends (method, path, body)
// and the desktop-shaped answer it makes of the replies.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { set_last_server_board } from '../../serverRequest';
import { SERVER_ROUTED_COMMANDS, route_server_command } from '../routeCommand';
import { fake_host, fake_server, fresh_session, raw, remove_host, type Sent } from './fakeServer';

const NOW = new Date(2026, 0, 15, 12, 0, 0).getTime();
const RUN = { fired: [], notifications: [], errors: [] };
const B1 = '/api/boards/b1';

interface Case {
  cmd: string;
  label?: string;
  args: Record<string, unknown>;
  replies?: Record<string, unknown>;
  sent: Sent[];
  answer?: unknown;
  error?: string;
  before?: () => void;
  anyOrder?: boolean;
}

const serverBoard = {
  board: { id: 'b 1', name: 'Launch', icon: '🚀', seq: 4, version: 9, your_role: 'editor' },
  groups: [{ id: 'g1', title: 'Todo', pos: 1 }],
  columns: [{ id: 'c1', title: 'Status', type: 'status', settings: { a: 1 }, pos: 0 }],
  items: [{ id: 'i1', group_id: 'g1', name: 'Plan', pos: 0 }],
  cells: [{ item_id: 'i1', column_id: 'c1', value: { label: 'Done' } }],
  deps: [{ id: 3, pred_id: 1, succ_id: 2 }],
  people: [{ id: 'u1', name: 'Ann Lee', color: '#6C5CE7' }],
  visibility: 'company',
};
const rule = {
  id: 'a1',
  board_id: 'b 1',
  name: 'Notify',
  trigger: { type: 'status' },
  conditions: null,
  actions: [{ type: 'notify' }],
  enabled: true,
  last_swept_at: 1234,
};

const CASES: Case[] = [
  {
    cmd: 'list_boards',
    args: {},
    replies: {
      'GET /api/boards': {
        boards: [
          { id: 'b1', name: 'A', archived: 1, description: 'd', workspace_id: 'w1', is_mine: 1 },
          { id: 'b2', your_role: 'viewer', version: 2 },
        ],
      },
    },
    sent: [['GET', '/api/boards']],
    answer: [
      {
        id: 'b1',
        name: 'A',
        icon: '',
        color: '',
        kind: 'board',
        description: 'd',
        created_at: NOW,
        updated_at: NOW,
        archived: 1,
        workspace_id: 'w1',
        visibility: 'workspace',
        your_role: '',
        is_mine: true,
        version: null,
      },
      {
        id: 'b2',
        name: 'Board',
        icon: '',
        color: '',
        kind: 'board',
        description: '',
        created_at: NOW,
        updated_at: NOW,
        archived: 0,
        workspace_id: '',
        visibility: 'workspace',
        your_role: 'viewer',
        is_mine: false,
        version: 2,
      },
    ],
  },
  {
    cmd: 'get_board',
    args: { boardId: 'b 1' },
    replies: {
      'GET /api/boards/b%201': serverBoard,
      'GET /api/boards/b%201/automations': { automations: [rule] },
    },
    sent: [
      ['GET', '/api/boards/b%201'],
      ['GET', '/api/boards/b%201/automations'],
    ],
    anyOrder: true,
    answer: {
      board: {
        id: 'b 1',
        name: 'Launch',
        icon: '🚀',
        color: '',
        kind: 'board',
        description: '',
        created_at: NOW,
        updated_at: NOW,
        archived: 0,
        version: 9,
      },
      groups: [{ id: 'g1', board_id: 'b 1', title: 'Todo', color: '', pos: 1, collapsed: 0 }],
      columns: [
        {
          id: 'c1',
          board_id: 'b 1',
          title: 'Status',
          type: 'status',
          settings: { a: 1 },
          pos: 0,
          width: 160,
          hidden: 0,
        },
      ],
      items: [
        {
          id: 'i1',
          board_id: 'b 1',
          group_id: 'g1',
          parent_id: null,
          name: 'Plan',
          pos: 0,
          created_at: NOW,
          updated_at: NOW,
          deleted_at: null,
        },
      ],
      cells: [{ item_id: 'i1', column_id: 'c1', value: { label: 'Done' } }],
      deps: [{ id: '3', pred_id: '1', succ_id: '2', type: 'FS', lag: 0 }],
      people: [
        {
          id: 'u1',
          name: 'Ann Lee',
          email: '',
          avatar: '',
          color: '#D97706',
          tz: 'Europe/London',
          capacity_hours: 40,
        },
      ],
      automations: [
        {
          id: 'a1',
          board_id: 'b 1',
          name: 'Notify',
          trigger: { type: 'status' },
          conditions: [],
          actions: [{ type: 'notify' }],
          enabled: 1,
          last_run: 1234,
          run_count: 0,
        },
      ],
    },
  },
  {
    cmd: 'set_cell',
    args: { itemId: 'i1', columnId: 'c1', value: 5, boardId: 'b1' },
    replies: {
      'POST /api/boards/b1/cells': { ok: true, count: 1, fired: ['Flag'], notifications: null },
    },
    sent: [['POST', B1 + '/cells', { edits: [{ item_id: 'i1', column_id: 'c1', value: 5 }] }]],
    answer: { fired: ['Flag'], notifications: [], errors: [] },
  },
  {
    cmd: 'bulk_set_cell',
    args: { board_id: 'b1', itemIds: ['i1', 'i2'], columnId: 'c1', value: 'x' },
    sent: [
      [
        'POST',
        B1 + '/cells',
        {
          edits: [
            { item_id: 'i1', column_id: 'c1', value: 'x' },
            { item_id: 'i2', column_id: 'c1', value: 'x' },
          ],
        },
      ],
    ],
    answer: 2,
  },
  {
    cmd: 'create_board',
    args: { name: ' Plan ', icon: '🚀', kind: 'board', scaffold: false, visibility: 'private' },
    replies: {
      'GET /api/workspaces': { workspaces: [{ id: 'w1' }] },
      'POST /api/boards': { id: 7 },
    },
    sent: [
      ['GET', '/api/workspaces'],
      [
        'POST',
        '/api/boards',
        { workspace_id: 'w1', name: 'Plan', seed: false, icon: '🚀', visibility: 'private' },
      ],
    ],
    answer: '7',
  },
  {
    cmd: 'create_board',
    args: { name: 'Roof', description: 'Before winter', color: '#E2445C' },
    replies: {
      'GET /api/workspaces': { workspaces: [{ id: 'w1' }] },
      'POST /api/boards': { id: 'b8' },
    },
    sent: [
      ['GET', '/api/workspaces'],
      [
        'POST',
        '/api/boards',
        {
          workspace_id: 'w1',
          name: 'Roof',
          seed: true,
          description: 'Before winter',
          color: '#E2445C',
        },
      ],
    ],
    answer: 'b8',
  },
  {
    cmd: 'create_from_template',
    args: { template: 'crm', name: '  ' },
    replies: { 'GET /api/workspaces': [{ id: 'w1' }], 'POST /api/boards': { id: 'b9' } },
    sent: [
      ['GET', '/api/workspaces'],
      ['POST', '/api/boards', { workspace_id: 'w1', name: 'New project', seed: true }],
      ['POST', '/api/boards/b9/apply-template', { template_id: 'builtin:crm', replace: true }],
    ],
    answer: 'b9',
  },
  {
    cmd: 'purge_deleted',
    label: 'purge_deleted of one board',
    args: { boardId: 'b1' },
    replies: { 'POST /api/boards/b1/recycle-bin/empty': { removed: 3 } },
    sent: [['POST', B1 + '/recycle-bin/empty', {}]],
    answer: { items: 3, boards: 0, audit_entries: 0, index_rows: 0 },
  },
  {
    cmd: 'purge_deleted',
    label: 'purge_deleted of everything',
    args: { boardId: null },
    replies: { 'POST /api/privacy/purge': { items: 5, boards: 1 } },
    sent: [['POST', '/api/privacy/purge', {}]],
    answer: { items: 5, boards: 1 },
  },
  {
    cmd: 'erase_person',
    args: { id: 'u/2' },
    replies: { 'POST /api/privacy/erase/u%2F2': { cells_scrubbed: 2 } },
    sent: [['POST', '/api/privacy/erase/u%2F2', {}]],
    answer: { cells_scrubbed: 2 },
  },
  {
    cmd: 'create_group',
    args: { boardId: 'b1', title: 'Todo' },
    replies: { 'POST /api/boards/b1/groups': { id: 'g1' } },
    sent: [['POST', B1 + '/groups', { title: 'Todo', color: null }]],
    answer: 'g1',
  },
  {
    cmd: 'update_group',
    args: { groupId: 'g1', title: 'T', collapsed: 1 },
    sent: [['PATCH', '/api/groups/g1', { title: 'T', collapsed: 1 }]],
  },
  { cmd: 'delete_group', args: { groupId: 'g1' }, sent: [['DELETE', '/api/groups/g1']] },
  {
    cmd: 'create_column',
    args: { boardId: 'b1', title: 'Due', kind: 'date', settings: { a: 1 } },
    replies: { 'POST /api/boards/b1/columns': { id: 'c9' } },
    sent: [['POST', B1 + '/columns', { title: 'Due', kind: 'date', settings: { a: 1 } }]],
    answer: 'c9',
  },
  {
    cmd: 'update_column',
    args: { columnId: 'c1', width: 200 },
    sent: [['PATCH', '/api/columns/c1', { width: 200 }]],
  },
  { cmd: 'delete_column', args: { columnId: 'c1' }, sent: [['DELETE', '/api/columns/c1']] },
  {
    cmd: 'create_item',
    args: { boardId: 'b1', groupId: 'g1', parentId: null, name: 'Task' },
    replies: { 'POST /api/boards/b1/items': { id: 'i9' } },
    sent: [['POST', B1 + '/items', { name: 'Task', group_id: 'g1', parent_id: null }]],
    answer: 'i9',
  },
  {
    cmd: 'update_item',
    args: { itemId: 'i1', name: 'N', groupId: 'g2' },
    sent: [['PATCH', '/api/items/i1', { name: 'N', group_id: 'g2' }]],
  },
  { cmd: 'delete_item', args: { itemId: 'i1' }, sent: [['DELETE', '/api/items/i1']] },
  { cmd: 'restore_item', args: { itemId: 'i1' }, sent: [['POST', '/api/items/i1/restore', {}]] },
  {
    cmd: 'recycle_bin',
    args: { boardId: 'b1' },
    replies: {
      'GET /api/boards/b1/recycle-bin': {
        items: [{ id: 9, group_id: 'g1', name: 'Old', deleted_at: 1_700_000_000 }],
      },
    },
    sent: [['GET', B1 + '/recycle-bin']],
    answer: [
      {
        id: '9',
        board_id: 'b1',
        group_id: 'g1',
        parent_id: null,
        name: 'Old',
        pos: 0,
        created_at: NOW,
        updated_at: NOW,
        deleted_at: 1_700_000_000_000,
      },
    ],
  },
  {
    cmd: 'reorder_items',
    args: {
      updates: [
        ['i1', 'g2', 1],
        ['i2', '', 2],
      ],
    },
    sent: [
      ['PATCH', '/api/items/i1', { pos: 1, group_id: 'g2' }],
      ['PATCH', '/api/items/i2', { pos: 2 }],
    ],
  },
  {
    cmd: 'rename_board',
    args: { boardId: 'b1', name: 'X' },
    sent: [['PATCH', B1, { name: 'X' }]],
  },
  { cmd: 'delete_board', args: { boardId: 'b1' }, sent: [['DELETE', B1]] },
  {
    cmd: 'list_views',
    args: { boardId: 'b1' },
    replies: {
      'GET /api/boards/b1/views': {
        views: [
          { id: 'v1', name: 'Main', kind: 'kanban', config: '{"a":1}', pos: 2 },
          { id: 'v2', config: 'not json' },
          { id: 'v3', board_id: 'b1', config: { b: 2 } },
        ],
      },
    },
    sent: [['GET', B1 + '/views']],
    answer: [
      { id: 'v1', board_id: 'b1', name: 'Main', kind: 'kanban', config: { a: 1 }, pos: 2 },
      { id: 'v2', board_id: 'b1', name: 'View', kind: 'table', config: {}, pos: 0 },
      { id: 'v3', board_id: 'b1', name: 'View', kind: 'table', config: { b: 2 }, pos: 0 },
    ],
  },
  {
    cmd: 'save_view',
    args: { boardId: 'b1', name: 'Mine', config: { x: 1 } },
    replies: { 'POST /api/boards/b1/views': { id: 'v4' } },
    sent: [
      [
        'POST',
        B1 + '/views',
        { id: null, name: 'Mine', kind: 'table', config: { x: 1 }, pos: null },
      ],
    ],
    answer: 'v4',
  },
  { cmd: 'delete_view', args: { id: 'v1' }, sent: [['DELETE', '/api/views/v1']] },
  {
    cmd: 'reorder_columns',
    args: { updates: [['c1', '3']] },
    sent: [['PATCH', '/api/columns/c1', { pos: 3 }]],
  },
  {
    cmd: 'bulk_move_items',
    args: { itemIds: ['i1', 'i2'], groupId: 'g2' },
    sent: [
      ['PATCH', '/api/items/i1', { group_id: 'g2' }],
      ['PATCH', '/api/items/i2', { group_id: 'g2' }],
    ],
    answer: 2,
  },
  {
    cmd: 'bulk_delete_items',
    args: { itemIds: ['i1'] },
    sent: [['DELETE', '/api/items/i1']],
    answer: 1,
  },
  {
    cmd: 'list_updates',
    args: { itemId: 'i1' },
    replies: {
      'GET /api/items/i1/comments': {
        comments: [{ id: 5, author: 'Ann', body: 'hi', created_at: 100, files: ['x'] }],
      },
    },
    sent: [['GET', '/api/items/i1/comments']],
    answer: [
      {
        id: '5',
        item_id: 'i1',
        parent_id: null,
        author: 'Ann',
        body: 'hi',
        created_at: 100,
        files: [],
      },
    ],
  },
  {
    cmd: 'add_update',
    args: { itemId: 'i1', body: 'hello', parentId: '5', files: [] },
    replies: { 'POST /api/items/i1/comments': { id: 6 } },
    sent: [['POST', '/api/items/i1/comments', { body: 'hello', parent_id: '5', mentions: [] }]],
    answer: '6',
  },
  {
    cmd: 'save_automation',
    args: { boardId: 'b1', name: 'R', trigger: { type: 'x' } },
    replies: { 'POST /api/boards/b1/automations': { id: 'a2' } },
    sent: [
      [
        'POST',
        B1 + '/automations',
        { name: 'R', trigger: { type: 'x' }, conditions: [], actions: [], enabled: true },
      ],
    ],
    answer: 'a2',
  },
  {
    cmd: 'toggle_automation',
    args: { id: 'a1', enabled: 0 },
    before: () => set_last_server_board('b 1'),
    replies: { 'GET /api/boards/b%201/automations': { automations: [rule] } },
    sent: [
      ['GET', '/api/boards/b%201/automations'],
      [
        'PATCH',
        '/api/automations/a1',
        {
          name: 'Notify',
          trigger: { type: 'status' },
          conditions: null,
          actions: [{ type: 'notify' }],
          enabled: false,
        },
      ],
    ],
  },
  { cmd: 'delete_automation', args: { id: 'a1' }, sent: [['DELETE', '/api/automations/a1']] },
  { cmd: 'run_time_automations', args: { boardId: 'b1' }, sent: [], answer: RUN },
  { cmd: 'run_date_automations', args: { boardId: 'b1' }, sent: [], answer: RUN },
  {
    cmd: 'audit_log',
    args: { boardId: 'b1', limit: 50 },
    replies: { 'GET /api/boards/b1/activity?limit=50': { rows: [{ id: 1 }] } },
    sent: [['GET', B1 + '/activity?limit=50']],
    answer: [{ id: 1 }],
  },
  {
    cmd: 'undo_audit',
    args: { id: 4 },
    sent: [],
    error:
      'Server history is permanent, so it cannot be rewritten. Make the change again to reverse it -- that is recorded too.',
  },
  {
    cmd: 'log_time',
    args: { itemId: 'i1', seconds: 90.6, note: 'x' },
    sent: [['POST', '/api/items/i1/time', { seconds: 91, note: 'x' }]],
  },
  {
    cmd: 'upsert_person',
    args: { id: 'u1', name: 'Ann', capacity_hours: 30, color: '#fff' },
    sent: [['PATCH', '/api/people/u1', { capacity_hours: 30, color: '#fff' }]],
    answer: 'u1',
  },
  {
    cmd: 'delete_person',
    args: { id: 'u1' },
    sent: [],
    error:
      'People are user accounts. Deactivate the account under Admin → Users -- that removes them from every roster and frees their seat.',
  },
  {
    cmd: 'notes_list',
    args: {},
    replies: { 'GET /api/notes': { notes: [{ id: 'n1' }] } },
    sent: [['GET', '/api/notes']],
    answer: [{ id: 'n1' }],
  },
  {
    cmd: 'note_save',
    args: { note: { id: '', title: 'T', links: 'bad' } },
    replies: { 'POST /api/notes': { id: 'n2' } },
    sent: [
      [
        'POST',
        '/api/notes',
        { title: 'T', body: '', color: 'default', reminder_at: null, repeat: null, links: [] },
      ],
    ],
    answer: 'n2',
  },
  {
    cmd: 'note_delete',
    args: { id: 'n1' },
    sent: [['PATCH', '/api/notes/n1', { deleted: true }]],
  },
  {
    cmd: 'note_restore',
    args: { id: 'n1' },
    sent: [['PATCH', '/api/notes/n1', { deleted: false }]],
  },
  {
    cmd: 'note_set_pin',
    args: { id: 'n1', pinned: 1 },
    sent: [['PATCH', '/api/notes/n1', { pinned: true }]],
  },
  {
    cmd: 'notes_reorder',
    args: { ids: [2, 'n1'] },
    sent: [['POST', '/api/notes/reorder', { ids: ['2', 'n1'] }]],
  },
  {
    cmd: 'notes_due',
    args: {},
    replies: { 'POST /api/notes/due': { claimed: [], notes: [{ id: 'n1' }] } },
    sent: [['POST', '/api/notes/due']],
    answer: [{ id: 'n1' }],
  },
  {
    cmd: 'notes_list_deleted',
    args: {},
    replies: { 'GET /api/notes/deleted': { notes: [{ id: 'n3' }] } },
    sent: [['GET', '/api/notes/deleted']],
    answer: [{ id: 'n3' }],
  },
  {
    cmd: 'notes_purge',
    args: {},
    replies: { 'POST /api/notes/purge': { purged: 2 } },
    sent: [['POST', '/api/notes/purge']],
    answer: 2,
  },
  {
    cmd: 'list_templates',
    args: {},
    replies: { 'GET /api/templates': { templates: [{ id: 't1' }], can_publish: true } },
    sent: [['GET', '/api/templates']],
    answer: [{ id: 't1' }],
  },
  {
    cmd: 'save_as_template',
    args: { boardId: 'b1', name: 'T', category: 'c', scope: 'items', visibility: 'company' },
    replies: { 'POST /api/boards/b1/templates': { id: 't2' } },
    sent: [
      [
        'POST',
        B1 + '/templates',
        { name: 'T', category: 'c', scope: 'items', visibility: 'company' },
      ],
    ],
    answer: 't2',
  },
  {
    cmd: 'apply_saved_template',
    args: { boardId: 'b1', templateId: 't1', replace: false },
    sent: [['POST', B1 + '/apply-template', { template_id: 't1', replace: false }]],
  },
  { cmd: 'delete_template', args: { id: 't1' }, sent: [['DELETE', '/api/templates/t1']] },
  {
    cmd: 'template_overview',
    args: {},
    replies: { 'GET /api/templates': { templates: [], hidden_builtins: ['crm'] } },
    sent: [['GET', '/api/templates']],
    answer: { templates: [], hidden_builtins: ['crm'] },
  },
  {
    cmd: 'template_update',
    args: { id: 't1', name: 'N' },
    replies: { 'PATCH /api/templates/t1': { ok: true, id: 't1' } },
    sent: [['PATCH', '/api/templates/t1', { name: 'N', visibility: null }]],
    answer: { ok: true, id: 't1' },
  },
  {
    cmd: 'template_builtin_set',
    args: { kind: 'board', key: 'crm', hidden: 1 },
    replies: { 'POST /api/template-builtins': { hidden: ['crm'] } },
    sent: [['POST', '/api/template-builtins', { kind: 'board', key: 'crm', hidden: true }]],
    answer: { hidden: ['crm'] },
  },
  {
    cmd: 'template_builtin_set',
    label: 'template_builtin_set of a project built-in',
    args: { kind: 'project', key: 'crm', hidden: false },
    replies: { 'POST /api/template-builtins': { hidden: [] } },
    sent: [['POST', '/api/template-builtins', { kind: 'board', key: 'crm', hidden: false }]],
    answer: { hidden: [] },
  },
  {
    cmd: 'template_builtin_set',
    label: 'template_builtin_set of a document built-in',
    args: { kind: 'doc', key: 'pid', hidden: true },
    replies: { 'POST /api/template-builtins': { hidden: ['pid'] } },
    sent: [['POST', '/api/template-builtins', { kind: 'doc', key: 'pid', hidden: true }]],
    answer: { hidden: ['pid'] },
  },
  {
    cmd: 'doc_templates_list',
    args: {},
    replies: { 'GET /api/doc-templates': { templates: [{ id: 'd1' }], can_publish: false } },
    sent: [['GET', '/api/doc-templates']],
    answer: { templates: [{ id: 'd1' }], can_publish: false },
  },
  {
    cmd: 'doc_template_save',
    args: { template: { name: 'D' }, visibility: 'company' },
    replies: { 'POST /api/doc-templates': { id: 'd2' } },
    sent: [['POST', '/api/doc-templates', { template: { name: 'D' }, visibility: 'company' }]],
    answer: { id: 'd2' },
  },
  { cmd: 'doc_template_delete', args: { id: 'd1' }, sent: [['DELETE', '/api/doc-templates/d1']] },
  {
    cmd: 'list_contacts',
    args: { boardId: 'b1' },
    replies: { 'GET /api/boards/b1/contacts': [{ id: 'k1' }] },
    sent: [['GET', B1 + '/contacts']],
    answer: [{ id: 'k1' }],
  },
  {
    cmd: 'upsert_contact',
    args: { boardId: 'b1', name: 'Kim', email: 'k@x' },
    replies: { 'POST /api/boards/b1/contacts': { id: 'k2' } },
    sent: [
      [
        'POST',
        B1 + '/contacts',
        { name: 'Kim', role: '', company: '', email: 'k@x', phone: '', notes: '' },
      ],
    ],
    answer: 'k2',
  },
  { cmd: 'delete_contact', args: { id: 'k1' }, sent: [['DELETE', '/api/contacts/k1']] },
  {
    cmd: 'roster_list',
    args: { boardId: 'b1' },
    replies: { 'GET /api/boards/b1/roster': { roster: [{ id: 'r1' }] } },
    sent: [['GET', B1 + '/roster']],
    answer: [{ id: 'r1' }],
  },
  {
    cmd: 'roster_add',
    args: { boardId: 'b1', userId: 'u1' },
    replies: { 'POST /api/boards/b1/roster': { id: 'r2' } },
    sent: [['POST', B1 + '/roster', { user_id: 'u1', name: '', email: '' }]],
    answer: 'r2',
  },
  { cmd: 'roster_remove', args: { id: 'r1' }, sent: [['DELETE', '/api/roster/r1']] },
  {
    cmd: 'list_raid',
    args: { boardId: 'b1' },
    replies: { 'GET /api/boards/b1/raid': { raid: [{ id: 'x1' }] } },
    sent: [['GET', B1 + '/raid']],
    answer: [{ id: 'x1' }],
  },
  {
    cmd: 'upsert_raid',
    args: { boardId: 'b1', id: 'x1', title: 'Risk' },
    sent: [
      [
        'PATCH',
        '/api/raid/x1',
        {
          kind: 'risk',
          title: 'Risk',
          description: '',
          owner: '',
          impact: 3,
          likelihood: 3,
          status: 'open',
          mitigation: '',
          due: null,
        },
      ],
    ],
    answer: 'x1',
  },
  { cmd: 'delete_raid', args: { id: 'x1' }, sent: [['DELETE', '/api/raid/x1']] },
  {
    cmd: 'list_raid_updates',
    args: { raidId: 'x1' },
    replies: { 'GET /api/raid/x1/updates': { updates: [{ id: 'ru1' }] } },
    sent: [['GET', '/api/raid/x1/updates']],
    answer: [{ id: 'ru1' }],
  },
  {
    cmd: 'add_raid_update',
    args: { raidId: 'x1', body: 'b' },
    replies: { 'POST /api/raid/x1/updates': { id: 'ru2' } },
    sent: [['POST', '/api/raid/x1/updates', { body: 'b', kind: 'note', status: '' }]],
    answer: 'ru2',
  },
  {
    cmd: 'delete_raid_update',
    args: { id: 'ru1' },
    sent: [['DELETE', '/api/raid-updates/ru1']],
  },
  {
    cmd: 'set_dependency',
    args: { predId: 'i1', succId: 2, kind: 'SS', lag: '2' },
    replies: { 'POST /api/deps': { id: 'd5' } },
    sent: [['POST', '/api/deps', { pred_id: 'i1', succ_id: '2', type: 'SS', lag: 2 }]],
    answer: 'd5',
  },
  {
    cmd: 'remove_dependency',
    args: { predId: 'i1', succId: 'i2' },
    sent: [['POST', '/api/deps/remove', { pred_id: 'i1', succ_id: 'i2' }]],
  },
  {
    cmd: 'archive_board',
    args: { boardId: 'b1' },
    sent: [['POST', B1 + '/archive', { archived: true }]],
  },
  {
    cmd: 'restore_board',
    args: { boardId: 'b1' },
    sent: [['POST', B1 + '/archive', { archived: false }]],
  },
  {
    cmd: 'list_deleted_boards',
    args: {},
    replies: { 'GET /api/boards-deleted': { boards: [{ id: 'b3' }] } },
    sent: [['GET', '/api/boards-deleted']],
    answer: [{ id: 'b3' }],
  },
  {
    cmd: 'restore_deleted_board',
    args: { boardId: 'b3' },
    sent: [['POST', '/api/boards/b3/restore', {}]],
  },
  {
    cmd: 'attach_files',
    args: { boardId: 'b1', srcs: ['/tmp/a.txt'] },
    before: () => void fake_host({ read_attachment_source: { name: 'a.txt', data: 'aGk=' } }),
    replies: { 'POST /api/boards/b1/files': { id: 'f1', rel: 'srv:f1' } },
    sent: [['POST', B1 + '/files', { name: 'a.txt', data: 'aGk=' }]],
    answer: [{ id: 'f1', rel: 'srv:f1' }],
  },
  {
    cmd: 'remove_attachment',
    args: { rel: 'srv:f 1' },
    sent: [['DELETE', '/api/files/f%201']],
  },
  {
    cmd: 'open_attachment',
    args: { rel: 'srv:f1', boardId: 'b1' },
    before: () => void fake_host(),
    replies: {
      'GET /api/files/f1': raw({
        body: 'hi',
        headers: { 'Content-Disposition': 'attachment; filename="a.txt"' },
      }),
    },
    sent: [['GET', '/api/files/f1']],
  },
  {
    cmd: 'keep_file_offline',
    args: { rel: 'srv:f1', on: true },
    replies: { 'GET /api/files/f1': raw({ body: 'hi' }) },
    sent: [['GET', '/api/files/f1']],
    answer: { offline: true },
  },
  {
    cmd: 'empty_recycle_bin',
    args: { boardId: 'b1' },
    replies: { 'POST /api/boards/b1/recycle-bin/empty': { removed: '4' } },
    sent: [['POST', B1 + '/recycle-bin/empty', {}]],
    answer: 4,
  },
  {
    cmd: 'duplicate_item',
    args: { itemId: 'i1' },
    replies: { 'POST /api/items/i1/duplicate': { id: 'i2' } },
    sent: [['POST', '/api/items/i1/duplicate', {}]],
    answer: 'i2',
  },
  {
    cmd: 'search_items',
    args: { query: 'a b&c', boardId: 'b/1' },
    replies: { 'GET /api/search?q=a%20b%26c&board=b%2F1': { results: [{ id: 'i1' }] } },
    sent: [['GET', '/api/search?q=a%20b%26c&board=b%2F1']],
    answer: [{ id: 'i1' }],
  },
  {
    cmd: 'compute_schedule',
    args: { boardId: 'b1', timelineColumn: 'c5', writeBack: 1, cascadeFrom: null },
    replies: { 'POST /api/boards/b1/schedule': { items: [], critical: [] } },
    sent: [
      ['POST', B1 + '/schedule', { timeline_column: 'c5', write_back: true, cascade_from: null }],
    ],
    answer: { items: [], critical: [] },
  },
  {
    cmd: 'programmes_list',
    args: {},
    replies: { 'GET /api/programmes': { programmes: [{ id: 'p1' }] } },
    sent: [['GET', '/api/programmes']],
    answer: [{ id: 'p1' }],
  },
  {
    cmd: 'programme_save',
    args: { programme: { name: 'P' } },
    replies: { 'POST /api/programmes': { id: 'p2' } },
    sent: [['POST', '/api/programmes', { programme: { name: 'P' } }]],
    answer: 'p2',
  },
  { cmd: 'programme_delete', args: { id: 'p1' }, sent: [['DELETE', '/api/programmes/p1']] },
  {
    cmd: 'programme_set_archived',
    args: { id: 'p1', archived: 1 },
    sent: [['POST', '/api/programmes/p1/archive', { archived: true }]],
  },
  {
    cmd: 'save_baseline',
    args: { boardId: 'b1', name: 'B' },
    replies: { 'POST /api/boards/b1/baselines': { id: 'bl1' } },
    sent: [['POST', B1 + '/baselines', { name: 'B', note: '' }]],
    answer: 'bl1',
  },
  {
    cmd: 'list_baselines',
    args: { boardId: 'b1' },
    replies: { 'GET /api/boards/b1/baselines': { baselines: [{ id: 'bl1' }] } },
    sent: [['GET', B1 + '/baselines']],
    answer: [{ id: 'bl1' }],
  },
  { cmd: 'delete_baseline', args: { id: 'bl1' }, sent: [['DELETE', '/api/baselines/bl1']] },
  {
    cmd: 'baseline_variance',
    args: { baseline_id: 'bl1' },
    replies: { 'GET /api/baselines/bl1/variance': { rows: [] } },
    sent: [['GET', '/api/baselines/bl1/variance']],
    answer: { rows: [] },
  },
  {
    cmd: 'set_person_rate',
    args: { personId: 'u1', rate: '55' },
    sent: [['PUT', '/api/rates/u1', { rate: 55 }]],
  },
  {
    cmd: 'set_board_budget',
    args: { boardId: 'b1', budget: null },
    sent: [['PUT', B1 + '/budget', { budget: 0, currency: 'GBP' }]],
  },
  {
    cmd: 'cost_rollup',
    args: { boardId: 'b1' },
    replies: { 'GET /api/boards/b1/costs': { total: 10 } },
    sent: [['GET', B1 + '/costs']],
    answer: { total: 10 },
  },
];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  fresh_session();
});

afterEach(() => {
  remove_host();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('every routed command', () => {
  it('has a row in the table, and the table names nothing else', () => {
    expect(new Set(CASES.map((c) => c.cmd))).toEqual(new Set(SERVER_ROUTED_COMMANDS));
  });

  it.each(CASES.map((c) => [c.label ?? c.cmd, c] as const))('%s', async (_name, c) => {
    c.before?.();
    const server = fake_server(c.replies);
    const args = structuredClone(c.args);
    const run = route_server_command(c.cmd, args);
    if (c.error !== undefined) {
      await expect(run).rejects.toThrow(c.error);
    } else {
      expect(await run).toEqual(c.answer);
    }
    const sent = server.sent();
    if (c.anyOrder) {
      expect(sent).toHaveLength(c.sent.length);
      expect(sent).toEqual(expect.arrayContaining(c.sent));
    } else {
      expect(sent).toEqual(c.sent);
    }
    expect(args).toEqual(c.args);
  });
});
