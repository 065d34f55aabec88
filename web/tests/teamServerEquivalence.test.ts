// @vitest-environment jsdom
// One script of board commands run through the command client twice from the same start: once
// working on this computer (velora-serve) and once signed in to a team server, whose routing
// sends the same commands as REST requests. The reshaped answers and the final boards must be
// the same, ids aside.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { BoardBundle, Column } from '../board/types';
import { formulaValue } from '../registry/linkedCells';
import {
  serversMissing,
  startServe,
  startTeamServer,
  type Serve,
  type TeamServer,
} from './servers';

type Call = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
type Obj = Record<string, unknown>;

let serve: Serve;
let team: TeamServer;
let token = '';
let invoke: Call;
let users: { id: string; email: string; password: string; role: string }[] = [];
const handed: Obj[] = [];

beforeAll(async () => {
  if (serversMissing) return;
  [serve, team] = await Promise.all([startServe(), startTeamServer()]);
  ({ users } = (await team.control('POST', '/__test/reset', { fixture: 'team' })) as {
    users: typeof users;
  });
  const owner = users.find((u) => u.role === 'owner')!;
  token = await team.signIn(owner.email, owner.password);
  // The host's file commands answer here: no dialog picked a file, and nothing is opened.
  const host = {
    kind: 'serve',
    teamServer: team.address,
    invoke: async (cmd: string, args: Obj) => {
      if (cmd === 'read_attachment_source') return { name: 'notes.txt', data: 'aGVsbG8=' };
      if (cmd === 'open_server_file') return void handed.push(args);
      return serve.invoke(cmd, args);
    },
    listen: async () => () => {},
  };
  (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = host;
  vi.resetModules();
  const ipc = await import('../ipc/ipc');
  invoke = (cmd, args) => ipc.backendInvoke(cmd, args);
});

afterAll(async () => {
  delete (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__;
  await Promise.all([serve?.stop(), team?.stop()]);
});

const signedIn = (on: boolean) =>
  on ? localStorage.setItem('velora.server.token', token) : localStorage.clear();

/** Ids are named after what they stand for, so that two backends' answers can be compared. */
class Names {
  private byId = new Map<string, string>();
  add(id: unknown, name: string) {
    if (typeof id === 'string' && id !== '') this.byId.set(id, name);
  }
  learn(bundle: BoardBundle) {
    this.add(bundle.board.id, 'board');
    for (const g of bundle.groups) this.add(g.id, 'group:' + g.title);
    for (const c of bundle.columns) this.add(c.id, 'column:' + c.title);
    for (const i of bundle.items) this.add(i.id, 'item:' + i.name);
    for (const a of bundle.automations) this.add(a.id, 'rule:' + a.name);
  }
  /** The value with every known id replaced by its name, and times and counters left out. */
  of(v: unknown): unknown {
    if (v === undefined) return null;
    if (typeof v === 'string') return this.byId.get(v) ?? v;
    if (Array.isArray(v)) return v.map((x) => this.of(x));
    if (v && typeof v === 'object') {
      const out: Obj = {};
      for (const [k, x] of Object.entries(v)) {
        if (/(^|_)at$/.test(k) || k === 'version' || k === 'seq') continue;
        out[this.of(k) as string] = this.of(x);
      }
      return out;
    }
    return v;
  }
}

const byKey = (key: (x: Obj) => string) => (a: Obj, b: Obj) => key(a).localeCompare(key(b));

/** A bundle as both backends must agree on it: named ids, rows in a fixed order. */
function comparable(bundle: BoardBundle, names: Names): unknown {
  const b = names.of(bundle) as Obj;
  const cell = (c: Obj) => `${c.item_id}|${c.column_id}`;
  const board = b.board as Obj;
  return {
    board: {
      name: board.name,
      kind: board.kind,
      icon: board.icon,
      description: board.description,
      archived: board.archived,
    },
    groups: b.groups,
    columns: b.columns,
    items: b.items,
    cells: (b.cells as Obj[]).slice().sort(byKey(cell)),
    deps: (b.deps as Obj[]).map(({ id: _id, ...d }) => d),
    automations: (b.automations as Obj[]).map(({ last_run: _l, ...a }) => a),
  };
}

interface Run {
  answers: [string, unknown][];
  bundle: unknown;
  formula: unknown[];
}

// The script: a default project, items, a number and a formula over it, a rule that moves an
// item when its number reaches 8, a dependency and a schedule written back, a baseline and the
// variance after a change.
async function script(call: Call): Promise<Run> {
  const names = new Names();
  const answers: [string, unknown][] = [];
  // One command; a new record's id is named `named` before the answer is kept.
  const step = async (label: string, cmd: string, args: Obj = {}, named?: string) => {
    const answer = await call(cmd, args);
    if (named) names.add(answer, named);
    answers.push([label, names.of(answer)]);
    return answer;
  };
  const read = async (boardId: string) => {
    const bundle = (await call('get_board', { boardId })) as BoardBundle;
    names.learn(bundle);
    return bundle;
  };

  const boardId = (await step(
    'create_board',
    'create_board',
    { name: 'Equal', scaffold: true },
    'board',
  )) as string;
  let bundle = await read(boardId);
  const groups = bundle.groups.slice().sort((a, b) => a.pos - b.pos);
  const timeline = bundle.columns.find((c) => c.type === 'timeline')!;
  for (const name of ['Design', 'Build', 'Ship']) {
    await step(
      'create_item ' + name,
      'create_item',
      { boardId, groupId: groups[0].id, parentId: null, name },
      'item:' + name,
    );
  }
  const hours = await step(
    'create_column Hours',
    'create_column',
    { boardId, title: 'Hours', kind: 'number', settings: null },
    'column:Hours',
  );
  await step(
    'create_column Double',
    'create_column',
    { boardId, title: 'Double', kind: 'formula', settings: { src: '{Hours} * 2 + 1' } },
    'column:Double',
  );
  await step(
    'save_automation',
    'save_automation',
    {
      boardId,
      name: 'Big ones move',
      trigger: { on: 'column_changed', column: 'Hours', to: 8 },
      conditions: [],
      actions: [{ type: 'move_to_group', group: groups[1].title }],
    },
    'rule:Big ones move',
  );
  bundle = await read(boardId);
  const item = (name: string) => bundle.items.find((i) => i.name === name)!.id;

  await step('set_cell Hours Design', 'set_cell', {
    itemId: item('Design'),
    columnId: hours,
    value: 3,
    boardId,
  });
  await step('set_cell Hours Build', 'set_cell', {
    itemId: item('Build'),
    columnId: hours,
    value: 8,
    boardId,
  });
  await step('bulk_set_cell Hours', 'bulk_set_cell', {
    boardId,
    itemIds: [item('Ship')],
    columnId: hours,
    value: 2,
  });
  for (const [name, from, to] of [
    ['Design', '2026-03-02', '2026-03-04'],
    ['Build', '2026-03-02', '2026-03-06'],
  ]) {
    await step('set_cell timeline ' + name, 'set_cell', {
      itemId: item(name),
      columnId: timeline.id,
      value: { from, to },
      boardId,
    });
  }
  await step(
    'set_dependency',
    'set_dependency',
    { predId: item('Design'), succId: item('Build'), kind: 'FS', lag: 0 },
    'dep',
  );
  await step('compute_schedule', 'compute_schedule', {
    boardId,
    timelineColumn: timeline.id,
    writeBack: true,
    cascadeFrom: null,
  });
  const baseline = await step(
    'save_baseline',
    'save_baseline',
    { boardId, name: 'Plan A', note: '' },
    'baseline:Plan A',
  );
  await step('set_cell timeline Ship', 'set_cell', {
    itemId: item('Ship'),
    columnId: timeline.id,
    value: { from: '2026-03-16', to: '2026-03-18' },
    boardId,
  });
  await step('update_item', 'update_item', { itemId: item('Ship'), name: 'Ship it' });
  names.add(item('Ship'), 'item:Ship it');
  // The variance lists its rows in the order of the items' ids, which differ.
  const variance = (await call('baseline_variance', { baselineId: baseline })) as { rows: Obj[] };
  const rows = names.of(variance.rows) as Obj[];
  answers.push([
    'baseline_variance',
    { ...(names.of(variance) as Obj), rows: rows.sort(byKey((r) => String(r.item_id))) },
  ]);
  await step('list_baselines', 'list_baselines', { boardId });
  await step(
    'create_item Spare',
    'create_item',
    {
      boardId,
      groupId: groups[2].id,
      parentId: null,
      name: 'Spare',
    },
    'item:Spare',
  );
  await step('delete_group', 'delete_group', { groupId: groups[2].id });
  await step('recycle_bin', 'recycle_bin', { boardId });
  await step('archive_board', 'archive_board', { boardId });
  const listed = (await call('list_boards', { all: true })) as Obj[];
  const mine = listed.find((b) => b.id === boardId)!;
  answers.push([
    'list_boards',
    names.of(
      Object.fromEntries(
        ['id', 'name', 'icon', 'color', 'kind', 'description', 'archived'].map((k) => [k, mine[k]]),
      ),
    ),
  ]);
  await step('restore_board', 'restore_board', { boardId });
  await step('cost_rollup', 'cost_rollup', { boardId });

  bundle = await read(boardId);
  const formulaCol = bundle.columns.find((c) => c.title === 'Double') as Column;
  const formula = bundle.items.map((i) => [
    names.of(i.id),
    formulaValue(bundle, formulaCol, i.id, undefined, null),
  ]);
  return { answers, bundle: comparable(bundle, names), formula };
}

describe.skipIf(serversMissing !== '')(
  'the same commands on this computer and on a team server',
  () => {
    it('give the same answers and the same board', async () => {
      signedIn(false);
      const local = await script(invoke);
      signedIn(true);
      const server = await script(invoke);
      signedIn(false);

      expect(server.answers).toEqual(local.answers);
      expect(server.bundle).toEqual(local.bundle);
      expect(server.formula).toEqual(local.formula);
      // The rule fired (Build moved) and the formula has values, on both.
      const items = (local.bundle as { items: Obj[] }).items;
      expect(items.find((i) => i.name === 'Build')?.group_id).not.toBe(items[0].group_id);
      expect(local.formula).toContainEqual(['item:Build', 17]);
      // The signed-in reads after the first were deltas over the kept copy.
      const transport = await import('../team-server/serverTransport');
      expect(transport.board_fetch_counters()).toMatchObject({ full: 1, delta: 2 });
    });
  },
);

// Every routed command once, signed in, against the real team server: each route is one the
// server has, and takes what the client sends.
describe.skipIf(serversMissing !== '')('every routed command on a team server', () => {
  const REFUSED = new Set(['undo_audit', 'delete_person']);

  it('is answered, but for the two the client refuses itself', async () => {
    signedIn(true);
    const ran = new Set<string>();
    const call = async (cmd: string, args: Obj = {}) => {
      ran.add(cmd);
      try {
        const answer = await invoke(cmd, args);
        expect.soft(REFUSED.has(cmd), `${cmd} answered`).toBe(false);
        return answer as never;
      } catch (e) {
        expect.soft(REFUSED.has(cmd), `${cmd}: ${(e as Error).message}`).toBe(true);
        return null as never;
      }
    };
    const owner = users.find((u) => u.role === 'owner')!;
    const editor = users.find((u) => u.role === 'editor')!;

    const boardId: string = await call('create_board', { name: 'All routes', scaffold: true });
    await call('list_boards');
    const bundle: BoardBundle = await call('get_board', { boardId });
    const g = bundle.groups[0].id;
    const timeline = bundle.columns.find((c) => c.type === 'timeline')!.id;
    const c: string = await call('create_column', { boardId, title: 'Note', kind: 'text' });
    const i1: string = await call('create_item', { boardId, groupId: g, name: 'One' });
    const i2: string = await call('create_item', { boardId, groupId: g, name: 'Two' });
    await call('set_cell', { itemId: i1, columnId: c, value: 'x', boardId });
    await call('bulk_set_cell', { boardId, itemIds: [i1, i2], columnId: c, value: 'y' });
    const g2: string = await call('create_group', { boardId, title: 'Later' });
    await call('update_group', { groupId: g2, title: 'Much later' });
    await call('update_column', { columnId: c, title: 'Notes' });
    const spare: string = await call('create_column', { boardId, title: 'Spare', kind: 'text' });
    await call('delete_column', { columnId: spare });
    await call('reorder_columns', { updates: [[c, 9]] });
    const i3: string = await call('create_item', { boardId, groupId: g2, name: 'Three' });
    await call('update_item', { itemId: i3, name: 'Three!' });
    await call('reorder_items', { updates: [[i3, g2, 4]] });
    await call('bulk_move_items', { itemIds: [i3], groupId: g });
    const i4: string = await call('duplicate_item', { itemId: i3 });
    await call('delete_item', { itemId: i4 });
    await call('restore_item', { itemId: i4 });
    await call('bulk_delete_items', { itemIds: [i4] });
    await call('recycle_bin', { boardId });
    await call('empty_recycle_bin', { boardId });
    await call('list_views', { boardId });
    const v: string = await call('save_view', { boardId, name: 'Mine', kind: 'table' });
    await call('delete_view', { id: v });
    await call('add_update', { itemId: i1, body: 'First', parentId: null, files: [] });
    await call('list_updates', { itemId: i1 });
    const a: string = await call('save_automation', {
      boardId,
      name: 'Rule',
      trigger: { on: 'column_changed', column: 'Notes' },
      actions: [{ type: 'notify', text: 'changed' }],
    });
    await call('toggle_automation', { id: a, enabled: 0 });
    await call('delete_automation', { id: a });
    await call('run_time_automations', { boardId });
    await call('run_date_automations', { boardId });
    await call('audit_log', { boardId, limit: 5000 });
    await call('undo_audit', { id: 1 });
    await call('log_time', { itemId: i1, seconds: 60, note: 'work' });
    await call('upsert_person', { id: owner.id, capacity_hours: 30, tz: 'Europe/Paris' });
    await call('delete_person', { id: owner.id });
    await call('set_person_rate', { personId: owner.id, rate: 50 });
    await call('set_board_budget', { boardId, budget: 1000, currency: 'EUR' });
    await call('cost_rollup', { boardId });
    const n: string = await call('note_save', {
      note: { title: 'Call', body: 'x', reminder_at: Date.now() - 1000, repeat: 'daily' },
    });
    await call('notes_list');
    await call('note_set_pin', { id: n, pinned: true });
    await call('notes_reorder', { ids: [n] });
    await call('notes_due');
    await call('note_delete', { id: n });
    await call('notes_list_deleted');
    await call('note_restore', { id: n });
    await call('note_delete', { id: n });
    await call('notes_purge', { id: n });
    await call('list_templates');
    const t: string = await call('save_as_template', { boardId, name: 'Mine', scope: 'items' });
    await call('template_overview');
    await call('template_update', { id: t, name: 'Ours', visibility: 'company' });
    await call('template_builtin_set', { kind: 'board', key: 'crm', hidden: true });
    await call('apply_saved_template', { boardId, templateId: t, replace: false });
    await call('delete_template', { id: t });
    await call('doc_templates_list');
    const d = (await call('doc_template_save', { template: { name: 'Brief' } })) as Obj;
    await call('doc_template_delete', { id: d.id });
    await call('list_contacts', { boardId });
    const k: string = await call('upsert_contact', { boardId, name: 'Kim' });
    await call('upsert_contact', { boardId, id: k, name: 'Kim Lee' });
    await call('delete_contact', { id: k });
    await call('roster_list', { boardId });
    const r: string = await call('roster_add', { boardId, userId: editor.id });
    await call('roster_remove', { id: r });
    await call('list_raid', { boardId });
    const x: string = await call('upsert_raid', { boardId, title: 'Late supplier' });
    await call('list_raid_updates', { raidId: x });
    const ru: string = await call('add_raid_update', { raidId: x, body: 'Chased' });
    await call('delete_raid_update', { id: ru });
    await call('delete_raid', { id: x });
    await call('set_cell', {
      itemId: i1,
      columnId: timeline,
      value: { from: '2026-03-02', to: '2026-03-03' },
      boardId,
    });
    await call('set_dependency', { predId: i1, succId: i2, kind: 'FS', lag: 0 });
    await call('remove_dependency', { predId: i1, succId: i2 });
    await call('compute_schedule', { boardId, timelineColumn: timeline, writeBack: true });
    const bl: string = await call('save_baseline', { boardId, name: 'Base' });
    await call('list_baselines', { boardId });
    await call('baseline_variance', { baselineId: bl });
    await call('delete_baseline', { id: bl });
    await call('search_items', { query: 'One', boardId });
    const [file] = (await call('attach_files', { boardId, srcs: ['/picked/notes.txt'] })) as Obj[];
    await call('open_attachment', { rel: file.rel, boardId });
    await call('keep_file_offline', { rel: file.rel, on: true, boardId });
    await call('keep_file_offline', { rel: file.rel, on: false, boardId });
    await call('remove_attachment', { rel: file.rel });
    await call('programmes_list');
    const p: string = await call('programme_save', { programme: { name: 'Growth' } });
    await call('programme_set_archived', { id: p, archived: true });
    await call('programme_delete', { id: p });
    await call('rename_board', { boardId, name: 'Every route' });
    await call('archive_board', { boardId });
    await call('restore_board', { boardId });
    const agile: string = await call('create_from_template', { template: 'agile', name: 'Sprint' });
    await call('delete_group', { groupId: g2 });
    await call('erase_person', { id: editor.id });
    await call('purge_deleted', { boardId });
    await call('purge_deleted', { boardId: null });
    await call('delete_board', { boardId: agile });
    await call('list_deleted_boards');
    await call('restore_deleted_board', { boardId: agile });
    signedIn(false);

    expect(handed).toEqual([{ name: 'notes.txt', data: 'aGVsbG8=' }]);
    const transport = await import('../team-server/serverTransport');
    expect([...ran].sort()).toEqual([...transport.SERVER_ROUTED_COMMANDS].sort());
  });
});
