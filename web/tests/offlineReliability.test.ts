// @vitest-environment jsdom
// Offline and online in turns against a real team server that drops requests before and after
// handling them, delays them and refuses connections: random creates, renames, cell edits,
// deletes, notes and programmes from a fixed seed, queued offline, replayed on return. The
// server must end equal to the test's own record of what the user did: no edit lost, none
// applied twice, no temporary id stored.
//
// VELORA_RELIABILITY_CYCLES and VELORA_RELIABILITY_SEED choose a longer run
// (scripts/offline-reliability.sh runs fifty cycles).
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { serversMissing, startTeamServer, type TeamServer } from './servers';

vi.mock('../team-server/reachabilityMonitor', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  wait_first_probe: async () => {},
}));

type Obj = Record<string, unknown>;
type Harness = typeof import('../team-server/offline/tests/harness');
type Replay = typeof import('../team-server/offline/reviewReplay');
type State = typeof import('../team-server/offline/offlineState');
type Monitor = typeof import('../team-server/reachabilityMonitor');

const CYCLES = Number(process.env.VELORA_RELIABILITY_CYCLES ?? 10);
const SEED = Number(process.env.VELORA_RELIABILITY_SEED ?? 4807);

/** A small seeded generator, so that a failing run can be run again as it was. */
function seeded(seed: number) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    chance: (p: number) => next() < p,
    int: (n: number) => Math.floor(next() * n),
    pick<T>(list: readonly T[]): T {
      return list[Math.floor(next() * list.length)];
    },
  };
}

/** One record as the user last left it; `name` carries the record's handle, so that it can be
 *  found again on the server whatever id it was given. */
interface Rec {
  handle: string;
  id: string;
  name: string;
  value: string | null;
  gone: boolean;
}

let team: TeamServer;
let token = '';
let h: Harness;
let replay: Replay;
let state: State;
let monitor: Monitor;
let boardId = '';
let columnId = '';
let groupId = '';

async function rest(path: string): Promise<Obj> {
  const res = await fetch(team.address + path, { headers: { Authorization: 'Bearer ' + token } });
  if (!res.ok) throw new Error(`GET ${path}: ${res.status}`);
  return (await res.json()) as Obj;
}

beforeAll(async () => {
  if (serversMissing) return;
  team = await startTeamServer();
  const { users } = (await team.control('POST', '/__test/reset', { fixture: 'team' })) as {
    users: { email: string; password: string; role: string }[];
  };
  const owner = users.find((u) => u.role === 'owner')!;
  token = await team.signIn(owner.email, owner.password);
  // The address is read once, when the transport loads.
  (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = {
    kind: 'serve',
    teamServer: team.address,
    invoke: async () => null,
  };
  vi.resetModules();
  h = await import('../team-server/offline/tests/harness');
  replay = await import('../team-server/offline/reviewReplay');
  state = await import('../team-server/offline/offlineState');
  monitor = await import('../team-server/reachabilityMonitor');
  await h.fresh_offline_page();
  localStorage.setItem('velora.server.token', token);
});

afterAll(async () => {
  delete (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__;
  await team?.stop();
});

const faults = (body: Obj) => team.control('POST', '/__test/faults', body);

/** Back online: the connection is allowed again and a probe finds the server. */
async function reconnect(): Promise<void> {
  await faults({ refuse: false });
  await monitor.probe_now();
}

/** Review and replay until the queue is empty; each round meets what faults are left. */
async function replay_everything(failures: string[]): Promise<void> {
  for (let round = 0; state.queue.length > 0; round++) {
    if (round === 8) await team.control('DELETE', '/__test/faults');
    if (round > 12) throw new Error('the queue did not empty: ' + JSON.stringify(state.queue));
    await reconnect();
    const rows = await replay.review_offline_queue();
    expect(rows.filter((r) => r.conflict !== undefined)).toEqual([]);
    const { failed } = await replay.replay_offline_queue(
      rows.map((r) => r.id),
      [],
    );
    failures.push(...failed.map((f) => `${f.row.label}: ${f.err}`));
  }
}

describe.skipIf(serversMissing)('the offline copy against an unreliable team server', () => {
  it(`ends with the server equal to the user's record after ${CYCLES} cycles`, async () => {
    const run = h.run;
    boardId = (await run('create_board', { name: 'Reliable', scaffold: false })) as string;
    groupId = (await run('create_group', { boardId, title: 'Work' })) as string;
    columnId = (await run('create_column', { boardId, title: 'Note', kind: 'text' })) as string;
    await run('get_board', { boardId });
    await run('notes_list', {});
    await run('programmes_list', {});

    const rnd = seeded(SEED);
    const items: Rec[] = [];
    const notes: Rec[] = [];
    const programmes: Rec[] = [];
    let made = 0;
    const failures: string[] = [];
    const live = (list: Rec[]) => list.filter((r) => !r.gone);
    const renamed = (r: Rec) => (r.name = `${r.handle}.${++made}`);
    const fresh = (list: Rec[], prefix: string): Rec => {
      const handle = prefix + ++made;
      const r: Rec = { handle, id: '', name: handle + '.0', value: null, gone: false };
      list.push(r);
      return r;
    };

    /** One random change by the user, recorded as the user meant it. */
    async function act(): Promise<void> {
      const kind = rnd.int(10);
      const item = live(items).length > 0 ? rnd.pick(live(items)) : null;
      const note = live(notes).length > 0 ? rnd.pick(live(notes)) : null;
      const programme = live(programmes).length > 0 ? rnd.pick(live(programmes)) : null;
      if (kind <= 1 || !item) {
        const r = fresh(items, 'i');
        r.id = (await run('create_item', { boardId, groupId, name: r.name })) as string;
      } else if (kind === 2) {
        await run('update_item', { boardId, itemId: item.id, name: renamed(item) });
      } else if (kind <= 4) {
        item.value = 'v' + ++made;
        await run('set_cell', { boardId, itemId: item.id, columnId, value: item.value });
      } else if (kind === 5) {
        item.gone = true;
        await run('delete_item', { boardId, itemId: item.id });
      } else if (kind === 6 || !note) {
        if (!note || rnd.chance(0.5)) {
          const r = fresh(notes, 'n');
          r.id = (await run('note_save', { note: { title: r.name, body: '' } })) as string;
        } else {
          await run('note_save', { note: { id: note.id, title: renamed(note), body: '' } });
        }
      } else if (kind === 7) {
        note.gone = true;
        await run('note_delete', { id: note.id });
      } else if (kind === 8 || !programme) {
        if (!programme || rnd.chance(0.5)) {
          const r = fresh(programmes, 'p');
          r.id = (await run('programme_save', { programme: { name: r.name } })) as string;
        } else {
          await run('programme_save', {
            programme: { id: programme.id, name: renamed(programme) },
          });
        }
      } else {
        programme.gone = true;
        await run('programme_delete', { id: programme.id });
      }
    }

    /** After a replay the page reloads: every record is found again under its real id. */
    async function reload(): Promise<void> {
      const board = (await run('get_board', { boardId })) as { items: Obj[] };
      const byName = (rows: Obj[], key: string) =>
        new Map(rows.map((r) => [String(r[key]).split('.')[0], String(r.id)]));
      const found = [
        [items, byName(board.items, 'name')],
        [notes, byName((await run('notes_list', {})) as Obj[], 'title')],
        [programmes, byName((await run('programmes_list', {})) as Obj[], 'name')],
      ] as const;
      for (const [list, ids] of found) {
        for (const r of live(list)) r.id = ids.get(r.handle) ?? r.id;
      }
    }

    /** The next request, or the next write of one method, is dropped or delayed. */
    async function random_fault(): Promise<void> {
      const rule = { path: '/api/*', method: rnd.pick(['*', 'POST', 'PATCH', 'DELETE']), times: 1 };
      const roll = rnd.int(5);
      if (roll === 0) await faults({ ...rule, drop: 'before' });
      else if (roll <= 2) await faults({ ...rule, drop: 'after' });
      else if (roll === 3) await faults({ ...rule, delay_ms: 40 + rnd.int(80) });
    }

    for (let cycle = 0; cycle < CYCLES; cycle++) {
      // Online, with faults: a lost request sends the rest of the changes to the queue.
      for (let n = rnd.int(5); n > 0; n--) {
        await random_fault();
        await act();
      }
      // The connection is refused: everything waits in the queue.
      await faults({ refuse: true });
      await monitor.probe_now();
      for (let n = 1 + rnd.int(6); n > 0; n--) await act();
      // Back online, the user may work on before sending the review; faults are still about.
      if (rnd.chance(0.4)) {
        await reconnect();
        for (let n = 1 + rnd.int(4); n > 0; n--) await act();
      }
      await random_fault();
      await replay_everything(failures);
      await reload();
    }
    await team.control('DELETE', '/__test/faults');
    await replay_everything(failures);
    expect(failures).toEqual([]);

    const board = await rest(`/api/boards/${boardId}`);
    const text = JSON.stringify([board, await rest('/api/notes'), await rest('/api/programmes')]);
    expect(text).not.toMatch(/off-[a-z0-9]{8}/);
    const serverItems = (board.items as Obj[]).filter((i) => !i.deleted_at);
    const cells = new Map(
      (board.cells as Obj[])
        .filter((c) => c.column_id === columnId)
        .map((c) => [String(c.item_id), c.value]),
    );
    const sorted = <T>(list: T[]) => list.map((x) => JSON.stringify(x)).sort();
    expect(sorted(serverItems.map((i) => [i.name, cells.get(String(i.id)) ?? null]))).toEqual(
      sorted(live(items).map((i) => [i.name, i.value])),
    );
    const serverNotes = ((await rest('/api/notes')).notes as Obj[]).map((n) => n.title);
    expect(sorted(serverNotes)).toEqual(sorted(live(notes).map((n) => n.name)));
    const serverProgrammes = ((await rest('/api/programmes')).programmes as Obj[]).map(
      (p) => p.name,
    );
    expect(sorted(serverProgrammes)).toEqual(sorted(live(programmes).map((p) => p.name)));
  });
});
