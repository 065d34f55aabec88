// Items: adding, renaming, moving, ordering, duplicating and deleting them, one at a time or over
// the selection, with their milestone marks and update counts.
import { api } from '../../ipc/ipc';
import { is_signed_in } from '../../team-server/serverTransport';
import type { Column, Id } from '../types';
import { commentTotal } from './commentCounts';
import type { StoreKit } from './kit';
import { firstTimeline, isObj, itemMap, placeBefore, plural, type BoardState } from './state';

// The team server's REST request function; the team-server client names it here once it has
// one, and until then the counts come from the program's own backend.
export type ServerRequest = (method: string, path: string, body?: unknown) => Promise<unknown>;
let serverRequestFn: ServerRequest | null = null;
export function setServerRequest(fn: ServerRequest | null): void {
  serverRequestFn = fn;
}

function labelIdsOf(col: Column): unknown[] {
  const labels = col.settings?.['labels'];
  return Array.isArray(labels) ? labels.map((l) => (isObj(l) ? l['id'] : undefined)) : [];
}

type Actions =
  | 'addItem'
  | 'renameItem'
  | 'removeItem'
  | 'moveItem'
  | 'duplicateItem'
  | 'reorderItem'
  | 'toggleMilestone'
  | 'isMilestone'
  | 'loadUpdateCounts'
  | 'updateCount'
  | 'bulkMove'
  | 'bulkDelete'
  | 'bulkDuplicate';

export function itemActions(k: StoreKit): Pick<BoardState, Actions> {
  const { set, get, say, fail } = k;

  const writeName = async (itemId: Id, name: string) => {
    k.patchItems((it) => (it.id === itemId ? { ...it, name } : it));
    await api.updateItem(itemId, { name });
    get().scheduleMirrorRefresh();
  };

  return {
    async addItem(groupId, name, parentId) {
      const s = get();
      const boardId = s.boardId;
      if (!boardId || !s.bundle || k.tooLong(name)) return null;
      let parent = parentId ?? null;
      if (parent) {
        const p = itemMap(s.bundle.items).get(parent);
        if (p?.parent_id) parent = p.parent_id; // sub-items have one level
      }
      let id: Id;
      try {
        id = String(await api.createItem(boardId, groupId, name, parent));
      } catch (e) {
        fail(e);
        return null;
      }
      for (const col of s.bundle.columns) {
        const d = col.settings?.['defaultLabelId'];
        if (d === undefined || d === null) continue;
        if (!labelIdsOf(col).some((l) => JSON.stringify(l) === JSON.stringify(d))) continue;
        try {
          await api.setCell(id, col.id, { id: d }, boardId);
        } catch {
          // the item stays without its default label
        }
      }
      await get().refresh();
      return id;
    },

    async renameItem(itemId, name, noUndo) {
      if (k.tooLong(name)) return;
      const bundle = get().bundle;
      const old = bundle ? itemMap(bundle.items).get(itemId)?.name : undefined;
      if (!noUndo && old !== undefined && old !== name) {
        get().pushUndo({
          label: 'rename',
          undo: () => writeName(itemId, old),
          redo: () => writeName(itemId, name),
        });
      }
      try {
        await writeName(itemId, name);
      } catch (e) {
        fail(e);
      }
    },

    async removeItem(itemId) {
      try {
        await api.deleteItem(itemId);
        await get().refresh();
        say('Moved to recycle bin');
      } catch (e) {
        fail(e);
      }
    },

    async moveItem(itemId, groupId) {
      k.patchItems((it) => (it.id === itemId ? { ...it, group_id: groupId } : it));
      try {
        await api.updateItem(itemId, { groupId });
      } catch (e) {
        await k.failAndRefresh(e);
      }
    },

    async duplicateItem(itemId) {
      try {
        await api.duplicateItem(itemId);
        await get().refresh();
        say('Item duplicated');
      } catch (e) {
        fail(e);
      }
    },

    async reorderItem(itemId, groupId, beforeId) {
      const bundle = get().bundle;
      // Places are numbered over every sibling: a board drawn from its first rows lacks some.
      if (!bundle || bundle.rest === true) return;
      const siblings = bundle.items
        .filter(
          (it) => it.group_id === groupId && !it.parent_id && !it.deleted_at && it.id !== itemId,
        )
        .sort((a, b) => a.pos - b.pos)
        .map((it) => it.id);
      const order = placeBefore(siblings, itemId, beforeId);
      const pos = new Map(order.map((id, i) => [id, i + 1]));
      k.patchItems((it) =>
        pos.has(it.id) ? { ...it, group_id: groupId, pos: pos.get(it.id)! } : it,
      );
      try {
        await api.reorderItems(order.map((id, i) => [id, groupId, i + 1]));
      } catch (e) {
        await k.failAndRefresh(e);
      }
    },

    async toggleMilestone(itemId) {
      let col = firstTimeline(get().bundle);
      if (!col) {
        await get().addColumn('Timeline', 'timeline', {});
        col = firstTimeline(get().bundle);
      }
      if (!col) {
        say('Could not add a Timeline column');
        return;
      }
      const cur = get().cellIndex.get(itemId, col.id);
      const value = isObj(cur) ? cur : {};
      const milestone = !value['milestone'];
      await get().setCell(itemId, col.id, { ...value, milestone });
      say(milestone ? '◆ Marked as key milestone' : 'Removed from key milestones');
    },

    isMilestone(itemId) {
      const col = firstTimeline(get().bundle);
      if (!col) return false;
      const v = get().cellIndex.get(itemId, col.id);
      return isObj(v) && Boolean(v['milestone']);
    },

    async loadUpdateCounts() {
      const boardId = get().boardId;
      if (!boardId) return;
      let counts: Record<Id, number> | null = null;
      const request = is_signed_in() ? serverRequestFn : null;
      if (request) {
        try {
          const res = await request(
            'GET',
            `/api/boards/${encodeURIComponent(boardId)}/comment-counts`,
          );
          const raw = isObj(res) && isObj(res['counts']) ? res['counts'] : {};
          counts = {};
          for (const [id, entry] of Object.entries(raw)) {
            const total = commentTotal(entry);
            if (total !== null) counts[id] = total;
          }
        } catch {
          counts = null;
        }
      }
      if (counts === null) {
        try {
          const res = await api.updateCounts(boardId);
          counts = isObj(res) ? (res as Record<Id, number>) : {};
        } catch {
          counts = {};
        }
      }
      if (get().boardId === boardId) set({ updateCounts: counts });
    },

    updateCount(itemId) {
      const n = get().updateCounts[itemId];
      return typeof n === 'number' ? n : 0;
    },

    async bulkMove(groupId) {
      const ids = k.selectedIds();
      if (ids.length === 0) return;
      const chosen = new Set(ids);
      k.patchItems((it) => (chosen.has(it.id) ? { ...it, group_id: groupId } : it));
      try {
        await api.bulkMoveItems(ids, groupId);
        say(`Moved ${plural(ids.length, 'item')}`);
      } catch (e) {
        await k.failAndRefresh(e);
      }
    },

    async bulkDelete() {
      const ids = k.selectedIds();
      if (ids.length === 0) return;
      const n = ids.length;
      const ok = await k.confirmDanger(
        `Delete ${plural(n, 'item')}?`,
        'They move to the recycle bin and can be restored later.',
        'Delete',
      );
      if (!ok) return;
      try {
        await api.bulkDeleteItems(ids);
        set({ selected: new Set() });
        await get().refresh();
        say(`${plural(n, 'item')} moved to recycle bin`);
      } catch (e) {
        await k.failAndRefresh(e);
      }
    },

    async bulkDuplicate() {
      const ids = k.selectedIds();
      if (ids.length === 0) return;
      try {
        for (const id of ids) await api.duplicateItem(id);
        await get().refresh();
        set({ selected: new Set(ids) });
        say(`Duplicated ${plural(ids.length, 'item')}`);
      } catch (e) {
        await k.failAndRefresh(e);
      }
    },
  };
}
