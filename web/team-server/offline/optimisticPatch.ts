// The change an offline write makes to the cached copies, so that screens show it at once; the
// answer is what the caller receives in place of the server's.

import {
  BOARD_PREFIX,
  cached_boards,
  find_item,
  find_record,
  is_obj,
  items_of,
  type Obj,
} from './boardCopies';
import { new_temp_id } from './commandClasses';
import { cache, cache_set, cache_set_in_memory, type OfflineQueueEntry } from './offlineState';

const NO_RULES_RAN = () => ({ fired: [], notifications: [], errors: [] });

/** Where a patch writes: the copy and its store, or (for a write the server took) memory only. */
type Put = (key: string, value: unknown) => void;

function each_board_with_item(
  itemId: unknown,
  change: (key: string, bundle: Obj, item: Obj) => void,
) {
  for (const [key, bundle] of [...cached_boards()]) {
    const item = find_record(bundle.items, (i) => i.id === itemId);
    if (item) change(key, bundle, item);
  }
}

function list_answer(key: string): Obj[] | null {
  const v = cache.get(key);
  return Array.isArray(v) ? (v as Obj[]) : null;
}

const NOTES = 'notes_list|{}';
const PROGRAMMES = 'programmes_list|{}';

const FOLLOWED = new Set([
  'set_cell',
  'create_item',
  'update_item',
  'delete_item',
  'rename_board',
  'note_save',
  'note_delete',
  'note_set_pin',
  'programme_save',
  'programme_delete',
  'programme_set_archived',
]);

/** Lays a write the server took over the copies in memory, so that an offline read shows the
 *  user's own change and a later offline change of the same value has it as its base. The
 *  stored copy waits for the next read of the board. */
export function follow_online_write(cmd: string, args: Obj, answer: unknown): void {
  if (!FOLLOWED.has(cmd)) return;
  const entry = { id: '', cmd, args: structuredClone(args), at: Date.now(), label: '', area: '' };
  const realId = typeof answer === 'string' && answer !== '' ? answer : undefined;
  patch(entry, cache_set_in_memory, realId);
}

// A queued write's boards change in memory only: the queue's entry restores the change over the
// stored board at the next start, so an edit does not seal the whole board again.
const queued_put: Put = (key, value) =>
  key.startsWith(BOARD_PREFIX) ? cache_set_in_memory(key, value) : cache_set(key, value);

export function apply_optimistic_patch(entry: OfflineQueueEntry): unknown {
  return patch(entry, queued_put);
}

const BOARD_PATCHES = new Set(['set_cell', 'create_item', 'update_item', 'delete_item']);
const board_only: Put = (key, value) => {
  if (key.startsWith(BOARD_PREFIX)) cache_set_in_memory(key, value);
};

/** Lays the queued writes over the boards read from the store, as they were when queued. A
 *  board stored with a change already in it (as older pages stored them) is left as it is. */
export function reapply_queued_patches(entries: OfflineQueueEntry[]): void {
  for (const e of entries) {
    if (!BOARD_PATCHES.has(e.cmd) || !is_obj(e.args)) continue;
    const copy = { ...e, args: { ...e.args } };
    patch(copy, board_only, e.tempId);
  }
}

/** Where the cell is in a board's cells, or -1. A plain loop: a board has tens of thousands. */
function cell_index(cells: unknown[], itemId: unknown, columnId: unknown): number {
  for (let i = 0; i < cells.length; i++) {
    const c = cells[i] as Obj | null;
    if (c !== null && typeof c === 'object' && c.item_id === itemId && c.column_id === columnId) {
      return i;
    }
  }
  return -1;
}

/** `realId` is the id the server gave a created record, when it gave one. */
function patch(entry: OfflineQueueEntry, put: Put, realId?: string): unknown {
  const a = entry.args;
  const now = Date.now();
  switch (entry.cmd) {
    case 'set_cell': {
      let first = true;
      each_board_with_item(a.itemId, (key, bundle) => {
        if (a.boardId === undefined && a.board_id === undefined) {
          a.boardId = String((bundle.board as Obj | undefined)?.id ?? '');
        }
        const cells: unknown[] = Array.isArray(bundle.cells) ? bundle.cells : [];
        const at = cell_index(cells, a.itemId, a.columnId);
        const cell = at >= 0 ? (cells[at] as Obj) : undefined;
        if (first) entry.base = cell ? (cell.value ?? null) : null;
        first = false;
        const next = { item_id: a.itemId, column_id: a.columnId, value: a.value ?? null };
        const out = cells.slice();
        if (at >= 0) out.splice(at, 1);
        out.push(next);
        put(key, { ...bundle, cells: out });
      });
      return NO_RULES_RAN();
    }
    case 'create_item': {
      const id = realId ?? new_temp_id();
      if (!realId) entry.tempId = id;
      const boardId = a.boardId ?? a.board_id;
      for (const [key, bundle] of [...cached_boards()]) {
        if ((bundle.board as Obj | undefined)?.id !== boardId) continue;
        if (realId && find_record(bundle.items, (i) => i.id === realId)) continue;
        const items = items_of(bundle);
        const item = {
          id,
          board_id: boardId,
          group_id: a.groupId ?? null,
          parent_id: a.parentId ?? null,
          name: String(a.name ?? 'New item'),
          pos: items.length,
          created_at: now,
          updated_at: now,
          deleted_at: null,
        };
        put(key, { ...bundle, items: [...items, item] });
      }
      return id;
    }
    case 'update_item': {
      const found = find_item(a.itemId);
      if (found) entry.base = found.item.name ?? null;
      each_board_with_item(a.itemId, (key, bundle, item) => {
        const next: Obj = { ...item, updated_at: now };
        if (a.name !== undefined) next.name = a.name;
        if (a.groupId !== undefined) next.group_id = a.groupId;
        if (a.pos !== undefined) next.pos = a.pos;
        put(key, { ...bundle, items: items_of(bundle).map((i) => (i === item ? next : i)) });
      });
      return null;
    }
    case 'delete_item': {
      each_board_with_item(a.itemId, (key, bundle) => {
        put(key, { ...bundle, items: items_of(bundle).filter((i) => i.id !== a.itemId) });
      });
      return null;
    }
    case 'rename_board': {
      for (const [key, v] of [...cache]) {
        if (!key.startsWith('list_boards|') || !Array.isArray(v)) continue;
        const id = a.boardId ?? a.board_id;
        put(
          key,
          v.map((b: Obj) => (is_obj(b) && b.id === id ? { ...b, name: a.name } : b)),
        );
      }
      return null;
    }
    case 'note_save':
      return save_note(entry, now, put, realId);
    case 'note_delete':
    case 'note_set_pin': {
      const notes = list_answer(NOTES);
      if (notes) {
        put(
          NOTES,
          entry.cmd === 'note_delete'
            ? notes.filter((n) => n.id !== a.id)
            : notes.map((n) => (n.id === a.id ? { ...n, pinned: !!a.pinned } : n)),
        );
      }
      return null;
    }
    case 'programme_save':
      return save_programme(entry, now, put, realId);
    case 'programme_delete':
    case 'programme_set_archived': {
      const list = list_answer(PROGRAMMES);
      if (list) {
        put(
          PROGRAMMES,
          entry.cmd === 'programme_delete'
            ? list.filter((p) => p.id !== a.id)
            : list.map((p) => (p.id === a.id ? { ...p, archived: a.archived ? 1 : 0 } : p)),
        );
      }
      return null;
    }
    default:
      if (/_save/.test(entry.cmd) || /^(create_|add_|upsert_)/.test(entry.cmd)) {
        entry.tempId = new_temp_id();
        return entry.tempId;
      }
      return null;
  }
}

function save_note(entry: OfflineQueueEntry, now: number, put: Put, realId?: string): string {
  const note = is_obj(entry.args.note) ? entry.args.note : {};
  const notes = list_answer(NOTES) ?? [];
  const old = note.id ? notes.find((n) => n.id === note.id) : undefined;
  if (old) {
    entry.base = old.updated_at ?? null;
    put(
      NOTES,
      notes.map((n) => (n === old ? { ...n, ...note, updated_at: now } : n)),
    );
    return String(note.id);
  }
  const id = note.id ? String(note.id) : (realId ?? new_temp_id());
  if (!note.id && !realId) entry.tempId = id;
  const fresh = {
    title: '',
    body: '',
    color: '',
    pinned: false,
    pos: 0,
    reminder_at: null,
    reminder_fired: false,
    repeat: null,
    links: [],
    created_at: now,
    ...note,
    id,
    updated_at: now,
  };
  put(NOTES, [fresh, ...notes]);
  return id;
}

function save_programme(entry: OfflineQueueEntry, now: number, put: Put, realId?: string): string {
  const prog = is_obj(entry.args.programme) ? entry.args.programme : {};
  const list = list_answer(PROGRAMMES) ?? [];
  const old = prog.id ? list.find((p) => p.id === prog.id) : undefined;
  if (old) {
    entry.base = structuredClone(old);
    put(
      PROGRAMMES,
      list.map((p) => (p === old ? { ...p, ...prog } : p)),
    );
    return String(prog.id);
  }
  const id = prog.id ? String(prog.id) : (realId ?? new_temp_id());
  if (!prog.id && !realId) entry.tempId = id;
  const fresh = {
    description: '',
    color: '',
    created_at: now,
    board_ids: [],
    archived: 0,
    ...prog,
    id,
  };
  put(PROGRAMMES, [...list, fresh]);
  return id;
}
