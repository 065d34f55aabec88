// Every routed command passes here: online it goes to the server and its answer is kept; offline
// reads answer from the copy and writes join the queue with an optimistic change.

import { is_offline } from '../reachability';
import { take_recipe } from '../routing/answerRecipes';
import { wait_first_probe } from '../reachabilityMonitor';
import { ServerError, is_network_error } from '../serverError';
import {
  last_server_board,
  new_request_key,
  note_copy_answer,
  set_last_server_board,
} from '../serverRequest';
import { arg_board, is_obj, type Obj } from './boardCopies';
import {
  answers_empty_list,
  cache_key,
  is_online_only,
  is_read_command,
  map_temp_ids,
  mentions_temp_id,
  random_base36,
} from './commandClasses';
import { describe_offline_change } from './describeChange';
import { offline_lock_active } from './offlineLimit';
import {
  cache,
  cache_copy,
  cache_set,
  cache_set_later,
  copy_enabled,
  fire,
  resolved_temp_ids,
  queue,
  save_queue,
  set_queue,
  wait_offline_load,
  while_reading,
  type OfflineQueueEntry,
} from './offlineState';
import { apply_optimistic_patch, follow_online_write } from './optimisticPatch';

export const NOT_SAVED_TEXT =
  'This was not saved on this device before the connection dropped, so it cannot be opened offline.';
export const LIMIT_TEXT =
  'This computer has been offline longer than your company allows. Reconnect to the team server to carry on.';
export const NEEDS_CONNECTION_TEXT = 'This needs a connection to the team server.';
export const NO_COPY_TEXT =
  'This computer cannot keep an offline copy, so this change needs a connection to the team server.';

const REPLAY_UNREACHABLE_TEXT = 'Cannot reach the team server.';

const BOARD_FILLED = new Set(['set_cell', 'bulk_set_cell', 'update_item', 'bulk_move_items']);

let firstCall = true;
let replaying = false;
// The argument objects the replay sends, with the key of their first attempt: they pass the
// queue and are never queued again.
const replayArgs = new WeakMap<object, string>();

export function replay_args<T extends object>(args: T, key: string): T {
  replayArgs.set(args, key);
  return args;
}

export function set_replaying(on: boolean): void {
  replaying = on;
}

export function is_replaying(): boolean {
  return replaying;
}

function fill_board(cmd: string, args: Obj): void {
  if (!BOARD_FILLED.has(cmd) || arg_board(args) !== null) return;
  const last = last_server_board();
  if (last) args.boardId = last;
}

export async function invoke_offline_aware(
  cmd: string,
  argsIn: Obj,
  call: (key: string, args: Obj) => Promise<unknown>,
): Promise<unknown> {
  if (cmd === 'open_attachment' || cmd === 'keep_file_offline') {
    return call(new_request_key(), argsIn ?? {});
  }
  if (firstCall) {
    firstCall = false;
    await wait_first_probe();
  }
  const fromReplay = !!argsIn && replayArgs.has(argsIn);
  // A screen that still shows a record by its temporary id reaches the record the server made.
  if (!fromReplay && resolved_temp_ids.size > 0 && argsIn && mentions_temp_id(argsIn)) {
    argsIn = map_temp_ids(argsIn, resolved_temp_ids) as Obj;
  }
  // One key for the write wherever it goes: the queue keeps it, so a replay after an answer that
  // was lost in transit is recognised by the server and not applied twice.
  const key = (fromReplay ? replayArgs.get(argsIn) : undefined) ?? new_request_key();
  // What is sent: the delta flag of a board read stays, the copy's key leaves it out.
  const sent: Obj = argsIn ?? {};
  let args: Obj = sent;
  if (cmd === 'get_board' && args.delta === true) {
    args = { ...args };
    delete args.delta;
    if (typeof args.boardId === 'string') set_last_server_board(args.boardId);
  }
  fill_board(cmd, args);
  const read = is_read_command(cmd);
  const behindQueue = !read && !fromReplay && queue.length > 0 && mentions_temp_id(args);

  if (!behindQueue && !is_offline()) {
    try {
      const answer = await (read ? while_reading(call(key, sent)) : call(key, sent));
      if (read) {
        // The copy must not change with the answer the screens were given.
        const recipe = take_recipe(answer);
        if (recipe) cache_set_later(cache_key(cmd, args), recipe);
        else cache_set(cache_key(cmd, args), structuredClone(answer ?? null));
        cache_set('__at', Date.now());
      } else {
        if (!fromReplay) follow_online_write(cmd, args, answer);
        if (queue.length > 0 && !replaying) drop_superseded_changes(cmd, args);
      }
      return answer;
    } catch (e) {
      if (!is_network_error(e)) throw e;
    }
  }

  // The replay keeps its own queue: a write it sends is never queued a second time.
  if (fromReplay && !read) throw new ServerError(REPLAY_UNREACHABLE_TEXT, 0);
  await wait_offline_load();
  if (read) {
    note_copy_answer();
    const key = cache_key(cmd, args);
    if (copy_enabled() && cache.has(key)) return cache_copy(key);
    if (answers_empty_list(cmd)) return [];
    throw new ServerError(NOT_SAVED_TEXT, 0);
  }
  if (offline_lock_active()) throw new ServerError(LIMIT_TEXT, 0);
  if (is_online_only(cmd)) throw new ServerError(NEEDS_CONNECTION_TEXT, 0);
  if (!copy_enabled()) throw new ServerError(NO_COPY_TEXT, 0);

  const entryArgs = structuredClone(args);
  fill_board(cmd, entryArgs);
  const entry: OfflineQueueEntry = {
    id: random_base36(12),
    cmd,
    args: entryArgs,
    at: Date.now(),
    key,
    ...describe_offline_change(cmd, entryArgs),
  };
  const answer = apply_optimistic_patch(entry);
  // Changes to a record deleted later need not be sent: the record may be gone by then.
  if (DELETES.has(cmd)) set_queue(queue.filter((e) => !obsolete_after(cmd, entryArgs, e)));
  set_queue([...queue, entry]);
  save_queue();
  fire('velora:offline-queue', queue.length);
  return answer;
}

/** The note or programme a queued change is about. */
function record_of(e: OfflineQueueEntry, kind: 'note' | 'programme'): unknown {
  if (!e.cmd.startsWith(kind + '_')) return undefined;
  const rec = e.args[kind];
  return is_obj(rec) ? rec.id : e.args.id;
}

const DELETES = new Set(['delete_item', 'note_delete', 'programme_delete']);

/** Whether a queued change is made obsolete by a later write. */
function obsolete_after(cmd: string, args: Obj, e: OfflineQueueEntry): boolean {
  const a = e.args;
  if (cmd === 'set_cell') {
    return e.cmd === 'set_cell' && a.itemId === args.itemId && a.columnId === args.columnId;
  }
  if (cmd === 'update_item' && args.name !== undefined) {
    return e.cmd === 'update_item' && a.itemId === args.itemId && a.name !== undefined;
  }
  if (cmd === 'delete_item') return a.itemId === args.itemId;
  if (cmd === 'note_delete') return record_of(e, 'note') === args.id;
  if (cmd === 'programme_delete') return record_of(e, 'programme') === args.id;
  // A newer save of a record holds the older one's fields: the screens edit the copy, which
  // shows the queued change.
  if (cmd === 'note_save' && is_obj(args.note) && args.note.id) {
    return e.cmd === 'note_save' && record_of(e, 'note') === args.note.id;
  }
  if (cmd === 'programme_save' && is_obj(args.programme) && args.programme.id) {
    const newer = args.programme;
    const older = a.programme;
    return (
      e.cmd === 'programme_save' &&
      record_of(e, 'programme') === newer.id &&
      is_obj(older) &&
      Object.keys(older).every((k) => k in newer)
    );
  }
  return false;
}

/** Removes the queued changes that an online write has made obsolete. */
export function drop_superseded_changes(cmd: string, args: Obj): void {
  const kept = queue.filter((e) => !obsolete_after(cmd, args, e));
  if (kept.length === queue.length) return;
  set_queue(kept);
  save_queue();
  fire('velora:offline-queue', kept.length);
}

/** For tests: the next call is the first of a page again. */
export function reset_offline_invoke(): void {
  firstCall = true;
  replaying = false;
}
