// The change an offline write makes to the cached copies, so that screens show it at once; the
// answer is what the caller receives in place of the server's.

import { cached_boards, cells_of, find_item, is_obj, items_of, type Obj } from './boardCopies';
import { new_temp_id } from './commandClasses';
import { cache, cache_set, type OfflineQueueEntry } from './offlineState';

const NO_RULES_RAN = () => ({ fired: [], notifications: [], errors: [] });

function each_board_with_item(
  itemId: unknown,
  change: (key: string, bundle: Obj, item: Obj) => void,
) {
  for (const [key, bundle] of [...cached_boards()]) {
    const item = items_of(bundle).find((i) => i.id === itemId);
    if (item) change(key, bundle, item);
  }
}

function list_answer(key: string): Obj[] | null {
  const v = cache.get(key);
  return Array.isArray(v) ? (v as Obj[]) : null;
}

const NOTES = 'notes_list|{}';
const PROGRAMMES = 'programmes_list|{}';

export function apply_optimistic_patch(entry: OfflineQueueEntry): unknown {
  const a = entry.args;
  const now = Date.now();
  switch (entry.cmd) {
    case 'set_cell': {
      let first = true;
      each_board_with_item(a.itemId, (key, bundle) => {
        if (a.boardId === undefined && a.board_id === undefined) {
          a.boardId = String((bundle.board as Obj | undefined)?.id ?? '');
        }
        const cells = cells_of(bundle);
        const cell = cells.find((c) => c.item_id === a.itemId && c.column_id === a.columnId);
        if (first) entry.base = cell ? (cell.value ?? null) : null;
        first = false;
        const next = { item_id: a.itemId, column_id: a.columnId, value: a.value ?? null };
        const rest = cells.filter((c) => c !== cell);
        cache_set(key, { ...bundle, cells: [...rest, next] });
      });
      return NO_RULES_RAN();
    }
    case 'create_item': {
      const id = new_temp_id();
      entry.tempId = id;
      const boardId = a.boardId ?? a.board_id;
      for (const [key, bundle] of [...cached_boards()]) {
        if ((bundle.board as Obj | undefined)?.id !== boardId) continue;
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
        cache_set(key, { ...bundle, items: [...items, item] });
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
        cache_set(key, { ...bundle, items: items_of(bundle).map((i) => (i === item ? next : i)) });
      });
      return null;
    }
    case 'delete_item': {
      each_board_with_item(a.itemId, (key, bundle) => {
        cache_set(key, { ...bundle, items: items_of(bundle).filter((i) => i.id !== a.itemId) });
      });
      return null;
    }
    case 'rename_board': {
      for (const [key, v] of [...cache]) {
        if (!key.startsWith('list_boards|') || !Array.isArray(v)) continue;
        const id = a.boardId ?? a.board_id;
        cache_set(
          key,
          v.map((b: Obj) => (is_obj(b) && b.id === id ? { ...b, name: a.name } : b)),
        );
      }
      return null;
    }
    case 'note_save':
      return save_note(entry, now);
    case 'note_delete':
    case 'note_set_pin': {
      const notes = list_answer(NOTES);
      if (notes) {
        cache_set(
          NOTES,
          entry.cmd === 'note_delete'
            ? notes.filter((n) => n.id !== a.id)
            : notes.map((n) => (n.id === a.id ? { ...n, pinned: !!a.pinned } : n)),
        );
      }
      return null;
    }
    case 'programme_save':
      return save_programme(entry, now);
    case 'programme_delete':
    case 'programme_set_archived': {
      const list = list_answer(PROGRAMMES);
      if (list) {
        cache_set(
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

function save_note(entry: OfflineQueueEntry, now: number): string {
  const note = is_obj(entry.args.note) ? entry.args.note : {};
  const notes = list_answer(NOTES) ?? [];
  const old = note.id ? notes.find((n) => n.id === note.id) : undefined;
  if (old) {
    entry.base = old.updated_at ?? null;
    cache_set(
      NOTES,
      notes.map((n) => (n === old ? { ...n, ...note, updated_at: now } : n)),
    );
    return String(note.id);
  }
  const id = note.id ? String(note.id) : new_temp_id();
  if (!note.id) entry.tempId = id;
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
  cache_set(NOTES, [fresh, ...notes]);
  return id;
}

function save_programme(entry: OfflineQueueEntry, now: number): string {
  const prog = is_obj(entry.args.programme) ? entry.args.programme : {};
  const list = list_answer(PROGRAMMES) ?? [];
  const old = prog.id ? list.find((p) => p.id === prog.id) : undefined;
  if (old) {
    entry.base = structuredClone(old);
    cache_set(
      PROGRAMMES,
      list.map((p) => (p === old ? { ...p, ...prog } : p)),
    );
    return String(prog.id);
  }
  const id = prog.id ? String(prog.id) : new_temp_id();
  if (!prog.id) entry.tempId = id;
  const fresh = {
    description: '',
    color: '',
    created_at: now,
    board_ids: [],
    archived: 0,
    ...prog,
    id,
  };
  cache_set(PROGRAMMES, [...list, fresh]);
  return id;
}
