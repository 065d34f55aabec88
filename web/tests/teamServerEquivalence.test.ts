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

beforeAll(async () => {
  if (serversMissing) return;
  [serve, team] = await Promise.all([startServe(), startTeamServer()]);
  const users = (await team.control('POST', '/__test/reset', { fixture: 'team' })) as {
    users: { email: string; password: string; role: string }[];
  };
  const owner = users.users.find((u) => u.role === 'owner')!;
  token = await team.signIn(owner.email, owner.password);
  const host = {
    kind: 'serve',
    teamServer: team.address,
    invoke: serve.invoke,
    listen: async () => () => {},
  };
  (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = host;
  vi.resetModules();
  const ipc = await import('../ipc/ipc');
  invoke = (cmd, args) => ipc.backendInvoke(cmd, args);
}, 60000);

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
    }, 120000);
  },
);
