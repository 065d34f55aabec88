// An in-memory backend behind the command client's `api`, for store and view tests. It keeps
// boards, groups, columns, items, cells and views, and logs every call by command name.
import { vi } from 'vitest';
import { api } from '../../ipc/ipc';
import type { Board, BoardBundle, Cell, Column, Dependency, Group, Item } from '../types';

export interface FakeView {
  id: string;
  board_id: string;
  name: string;
  kind: string;
  config: unknown;
  pos: number;
}

export interface FakeBackend {
  bundles: Map<string, BoardBundle>;
  views: FakeView[];
  calls: { cmd: string; args: unknown[] }[];
  /** Commands that answer with this error text instead. */
  failing: Map<string, string>;
  /** Answers of set_cell, taken in turn. */
  setCellAnswers: unknown[];
  callsOf(cmd: string): unknown[][];
  addBoard(b: Partial<BoardBundle> & { id: string }): BoardBundle;
}

let seq = 0;
const nextId = (prefix: string) => `${prefix}${++seq}`;

export function boardRecord(id: string, name = id, archived: 0 | 1 = 0): Board {
  return {
    id,
    name,
    icon: '',
    color: '',
    kind: 'project',
    description: '',
    created_at: 0,
    updated_at: 0,
    archived,
  };
}

export function emptyBundle(board: Board): BoardBundle {
  return {
    board,
    groups: [],
    columns: [],
    items: [],
    cells: [],
    deps: [],
    people: [],
    automations: [],
  };
}

export function group(id: string, pos: number, extra: Partial<Group> = {}): Group {
  return { id, board_id: 'b1', title: id, color: '#5B54C9', pos, collapsed: 0, ...extra };
}

export function column(id: string, type: string, pos: number, extra: Partial<Column> = {}): Column {
  return {
    id,
    board_id: 'b1',
    title: id,
    type,
    settings: null,
    pos,
    width: 0,
    hidden: 0,
    ...extra,
  };
}

export function item(id: string, groupId: string, pos: number, extra: Partial<Item> = {}): Item {
  return {
    id,
    board_id: 'b1',
    group_id: groupId,
    parent_id: null,
    name: id,
    pos,
    created_at: 0,
    updated_at: 0,
    deleted_at: null,
    ...extra,
  };
}

export function dep(pred: string, succ: string): Dependency {
  return { id: `${pred}-${succ}`, pred_id: pred, succ_id: succ, type: 'FS', lag: 0 };
}

/** Replaces every `api` method with the fake; unknown commands fail as the dispatcher would. */
export function installFakeApi(): FakeBackend {
  const fb: FakeBackend = {
    bundles: new Map(),
    views: [],
    calls: [],
    failing: new Map(),
    setCellAnswers: [],
    callsOf: (cmd) => fb.calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    addBoard(b) {
      const full: BoardBundle = {
        ...emptyBundle(boardRecord(b.id)),
        groups: b.groups ?? [],
        columns: b.columns ?? [],
        items: b.items ?? [],
        cells: b.cells ?? [],
        deps: b.deps ?? [],
        people: b.people ?? [],
      };
      fb.bundles.set(b.id, full);
      return full;
    },
  };
  const board = (id: unknown) => {
    const b = fb.bundles.get(String(id));
    if (!b) throw 'That project could not be found. It may already have been purged.';
    return b;
  };
  const boardOfItem = (itemId: unknown) => {
    for (const b of fb.bundles.values()) if (b.items.some((i) => i.id === itemId)) return b;
    throw 'That item no longer exists.';
  };
  const writeCell = (b: BoardBundle, itemId: string, columnId: string, value: unknown) => {
    const c = b.cells.find((x) => x.item_id === itemId && x.column_id === columnId);
    if (c) c.value = value;
    else b.cells.push({ item_id: itemId, column_id: columnId, value } as Cell);
  };
  const emptyRun = { fired: [], notifications: [], errors: [] };

  const impl: Record<string, (...a: never[]) => unknown> = {
    listBoards: () => [...fb.bundles.values()].map((b) => b.board),
    getBoard: (id: string) => structuredClone(board(id)),
    // As the backend answers it: the whole board when it has no more live rows, else the first
    // top-level rows of its open groups in order, their sub-items and cells, and the counts.
    getBoardFirstRows: (id: string, rows: number) => {
      const b = structuredClone(board(id));
      const live = b.items.filter((i) => !i.deleted_at);
      if (live.length <= rows) return b;
      const top: Item[] = [];
      for (const g of [...b.groups].sort((x, y) => x.pos - y.pos)) {
        if (g.collapsed) continue;
        const own = live.filter((i) => i.group_id === g.id && !i.parent_id);
        top.push(...own.sort((x, y) => x.pos - y.pos).slice(0, rows - top.length));
      }
      const ids = new Set(top.map((i) => i.id));
      for (const i of live) if (i.parent_id && ids.has(i.parent_id)) ids.add(i.id);
      const counts: Record<string, number> = {};
      for (const i of live)
        if (!i.parent_id && i.group_id) counts[i.group_id] = (counts[i.group_id] ?? 0) + 1;
      return {
        ...b,
        items: live.filter((i) => ids.has(i.id)),
        cells: b.cells.filter((c) => ids.has(c.item_id)),
        deps: b.deps.filter((d) => ids.has(d.pred_id) || ids.has(d.succ_id)),
        counts,
        rest: true,
      };
    },
    createItem: (boardId: string, groupId: string, name: string, parentId: string | null) => {
      const b = board(boardId);
      const id = nextId('it');
      const pos = Math.max(0, ...b.items.filter((i) => i.group_id === groupId).map((i) => i.pos));
      b.items.push(item(id, groupId, pos + 1, { name, parent_id: parentId, board_id: boardId }));
      return id;
    },
    setCell: (itemId: string, columnId: string, value: unknown) => {
      writeCell(boardOfItem(itemId), itemId, columnId, value);
      return fb.setCellAnswers.shift() ?? emptyRun;
    },
    bulkSetCell: (boardId: string, ids: string[], columnId: string, value: unknown) => {
      for (const id of ids) writeCell(board(boardId), id, columnId, value);
      return ids.length;
    },
    updateItem: (itemId: string, fields: Record<string, unknown>) => {
      const it = boardOfItem(itemId).items.find((i) => i.id === itemId)!;
      if (typeof fields.name === 'string') it.name = fields.name;
      if (typeof fields.groupId === 'string') it.group_id = fields.groupId;
      return null;
    },
    reorderItems: (updates: [string, string, number][]) => {
      for (const [id, g, pos] of updates) {
        const it = boardOfItem(id).items.find((i) => i.id === id)!;
        it.group_id = g;
        it.pos = pos;
      }
      return null;
    },
    updateGroup: (groupId: string, fields: Record<string, unknown>) => {
      for (const b of fb.bundles.values()) {
        const g = b.groups.find((x) => x.id === groupId);
        if (g) Object.assign(g, fields);
      }
      return null;
    },
    reorderColumns: (updates: [string, number][]) => {
      for (const b of fb.bundles.values())
        for (const [id, pos] of updates) {
          const c = b.columns.find((x) => x.id === id);
          if (c) c.pos = pos;
        }
      return null;
    },
    listViews: (boardId: string) =>
      fb.views
        .filter((v) => v.board_id === boardId)
        .sort((a, b) => a.pos - b.pos)
        .map((v) => structuredClone(v)),
    saveView: (boardId: string, v: Record<string, unknown>) => {
      const id = typeof v.id === 'string' ? v.id : nextId('v');
      const mine = fb.views.filter((x) => x.board_id === boardId);
      const pos = typeof v.pos === 'number' ? v.pos : Math.max(0, ...mine.map((x) => x.pos)) + 1;
      const rec: FakeView = {
        id,
        board_id: boardId,
        name: String(v.name),
        kind: String(v.kind),
        config: v.config,
        pos,
      };
      const at = fb.views.findIndex((x) => x.id === id);
      if (at >= 0) fb.views[at] = { ...rec, board_id: fb.views[at].board_id };
      else fb.views.push(rec);
      return id;
    },
    deleteView: (id: string) => {
      fb.views = fb.views.filter((v) => v.id !== id);
      return null;
    },
    updateCounts: () => ({}),
    runDateAutomations: () => emptyRun,
    evalFormulas: () => ({}),
  };

  const target = api as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
  for (const key of Object.keys(api)) {
    vi.spyOn(target, key).mockImplementation(async (...args: unknown[]) => {
      const cmd = key;
      fb.calls.push({ cmd, args });
      const failure = fb.failing.get(cmd);
      if (failure !== undefined) throw failure;
      const f = impl[cmd];
      if (!f) throw `Command ${cmd} not found`;
      return (f as (...a: unknown[]) => unknown)(...args);
    });
  }
  return fb;
}
