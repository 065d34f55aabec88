// A fresh page over an empty indexed database, with routed commands going through the offline
// copy to the recording fake server.
import { IDBFactory } from 'fake-indexeddb';
import { mark_reachable, mark_unreachable } from '../../reachability';
import { route_server_command } from '../../routing/routeCommand';
import { fresh_session } from '../../routing/tests/fakeServer';
import type { Obj } from '../boardCopies';
import { invoke_offline_aware, reset_offline_invoke } from '../offlineInvoke';
import { reload_offline_page } from '../offlineState';
import { use_offline_copy } from '../offlineSync';
import { set_review_invoke } from '../reviewReplay';
import { reset_sync_state, set_sync_invoke } from '../syncPass';

export async function run(cmd: string, args: Obj = {}): Promise<unknown> {
  return invoke_offline_aware(cmd, args, (key, sent) => route_server_command(cmd, sent, key));
}

export async function fresh_offline_page(keepDatabase = false): Promise<void> {
  await reload_offline_page();
  if (!keepDatabase) globalThis.indexedDB = new IDBFactory();
  fresh_session();
  reset_offline_invoke();
  reset_sync_state();
  use_offline_copy();
  set_sync_invoke(run);
  set_review_invoke(run);
}

export const go_offline = () => mark_unreachable('down', true);
export const go_online = () => mark_reachable();

export async function failure(p: Promise<unknown>): Promise<{ message: string; status?: number }> {
  try {
    await p;
  } catch (e) {
    return e as { message: string; status?: number };
  }
  throw new Error('expected a failure');
}

/** The board as the server sends it: items i1 "Alpha" and i2 "Beta", one text column. */
export function server_board(id = 'b1', cells: Obj[] = [], version = 1): Obj {
  return {
    board: { id, name: 'Launch', version, workspace_id: 'w1' },
    groups: [{ id: 'g1', title: 'Now' }],
    columns: [{ id: 'c1', title: 'Status', type: 'text' }],
    items: [
      { id: 'i1', group_id: 'g1', name: 'Alpha' },
      { id: 'i2', group_id: 'g1', name: 'Beta' },
    ],
    cells,
  };
}
