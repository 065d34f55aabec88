// Groups and columns: adding, renaming, recolouring, folding, ordering and removing them.
import { api } from '../../ipc/ipc';
import type { Id } from '../types';
import type { StoreKit } from './kit';
import { NEW_GROUP_COLOURS, placeBefore, plural, type BoardState } from './state';

type Actions =
  | 'addGroup'
  | 'renameGroup'
  | 'recolorGroup'
  | 'toggleGroup'
  | 'removeGroup'
  | 'reorderGroup'
  | 'moveColumn'
  | 'addColumn'
  | 'renameColumn'
  | 'setColumnSettings'
  | 'setColumnWidth'
  | 'setColumnHidden'
  | 'removeColumn';

export function structureActions(k: StoreKit): Pick<BoardState, Actions> {
  const { get, say, fail } = k;
  return {
    async addGroup(title) {
      const s = get();
      if (!s.boardId || !s.bundle || k.tooLong(title)) return null;
      const color = NEW_GROUP_COLOURS[s.bundle.groups.length % NEW_GROUP_COLOURS.length];
      try {
        const id = await api.createGroup(s.boardId, title, color);
        await get().refresh();
        return typeof id === 'string' ? id : null;
      } catch (e) {
        fail(e);
        return null;
      }
    },

    async renameGroup(groupId, title) {
      if (k.tooLong(title)) return;
      k.patchGroup(groupId, { title });
      try {
        await api.updateGroup(groupId, { title });
      } catch (e) {
        fail(e);
      }
    },

    async recolorGroup(groupId, color) {
      k.patchGroup(groupId, { color });
      try {
        await api.updateGroup(groupId, { color });
      } catch (e) {
        fail(e);
      }
    },

    async toggleGroup(groupId) {
      const g = get().bundle?.groups.find((x) => x.id === groupId);
      if (!g) return;
      const collapsed = (g.collapsed ? 0 : 1) as 0 | 1;
      k.patchGroup(groupId, { collapsed });
      try {
        await api.updateGroup(groupId, { collapsed });
      } catch {
        // the fold is only a view preference
      }
    },

    async removeGroup(groupId, confirmed) {
      const bundle = get().bundle;
      const g = bundle?.groups.find((x) => x.id === groupId);
      if (!confirmed) {
        const n =
          bundle?.items.filter((it) => it.group_id === groupId && !it.deleted_at).length ?? 0;
        const ok = await k.confirmDanger(
          `Delete “${g ? g.title : 'group'}”?`,
          n === 0
            ? 'This group is empty.'
            : `${plural(n, 'item')} will move to the recycle bin and can be restored.`,
          'Delete group',
        );
        if (!ok) return;
      }
      try {
        await api.deleteGroup(groupId);
        await get().refresh();
        say('Group deleted');
      } catch (e) {
        fail(e);
      }
    },

    async reorderGroup(groupId, beforeId) {
      const bundle = get().bundle;
      if (!bundle || groupId === beforeId) return;
      const ids = [...bundle.groups].sort((a, b) => (a.pos ?? 0) - (b.pos ?? 0)).map((g) => g.id);
      const order = placeBefore(ids, groupId, beforeId);
      const pos = new Map(order.map((id, i) => [id, i + 1]));
      k.patchBundle((b) => ({
        ...b,
        groups: b.groups.map((g) => (pos.has(g.id) ? { ...g, pos: pos.get(g.id)! } : g)),
      }));
      try {
        for (const [i, id] of order.entries()) await api.updateGroup(id, { pos: i + 1 });
      } catch (e) {
        await k.failAndRefresh(e);
      }
    },

    async moveColumn(columnId, beforeId) {
      const bundle = get().bundle;
      if (!bundle || columnId === beforeId) return;
      const ids = [...bundle.columns].sort((a, b) => a.pos - b.pos).map((c) => c.id);
      const order = placeBefore(ids, columnId, beforeId);
      const pos = new Map(order.map((id: Id, i) => [id, (i + 1) * 100]));
      k.patchBundle((b) => ({
        ...b,
        columns: b.columns.map((c) => ({ ...c, pos: pos.get(c.id) ?? c.pos })),
      }));
      try {
        await api.reorderColumns(order.map((id, i) => [id, (i + 1) * 100]));
        say('Column moved');
      } catch (e) {
        await k.failAndRefresh(e);
      }
    },

    async addColumn(title, type, settings = {}) {
      const boardId = get().boardId;
      if (!boardId || k.tooLong(title)) return;
      try {
        await api.createColumn(boardId, title, type, settings);
        await get().refresh();
        say(`Added "${title}"`);
      } catch (e) {
        fail(e);
      }
    },

    async renameColumn(columnId, title) {
      if (k.tooLong(title)) return;
      k.patchColumn(columnId, { title });
      try {
        await api.updateColumn(columnId, { title });
      } catch (e) {
        fail(e);
      }
    },

    async setColumnSettings(columnId, settings) {
      k.patchColumn(columnId, { settings });
      try {
        await api.updateColumn(columnId, { settings });
      } catch (e) {
        fail(e);
      }
      void get().loadFormulas();
    },

    async setColumnWidth(columnId, width) {
      k.patchColumn(columnId, { width });
      try {
        await api.updateColumn(columnId, { width });
      } catch {
        // a width is kept locally until the next reload
      }
    },

    async setColumnHidden(columnId, hidden) {
      const flag = (hidden ? 1 : 0) as 0 | 1;
      k.patchColumn(columnId, { hidden: flag });
      try {
        await api.updateColumn(columnId, { hidden: flag });
      } catch (e) {
        fail(e);
      }
    },

    async removeColumn(columnId) {
      const col = get().bundle?.columns.find((c) => c.id === columnId);
      const ok = await k.confirmDanger(
        `Delete column “${col ? col.title : 'column'}”?`,
        'All values stored in this column will be permanently removed.',
        'Delete column',
      );
      if (!ok) return;
      try {
        await api.deleteColumn(columnId);
        await get().refresh();
        say('Column deleted');
      } catch (e) {
        fail(e);
      }
    },
  };
}
