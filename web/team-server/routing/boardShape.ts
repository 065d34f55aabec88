// The server's board in the shapes the desktop's board commands answer, so that stores and views
// cannot tell which backend answered. Fields the server leaves out take the desktop's defaults.

import { is_obj, ms_time, num, text, type Obj } from './args';
import { person_color } from './colors';

const rows = (v: unknown): Obj[] => (Array.isArray(v) ? (v.filter(is_obj) as Obj[]) : []);
const or_null = (v: unknown): string | null => (v === null || v === undefined ? null : String(v));
const flag = (v: unknown): 0 | 1 => (v === true || Number(v) === 1 ? 1 : 0);

// A value of the server's reply as a new object: the reply is kept (the raw copy, and the source
// the offline copy shapes its own board from later), so the screens must not hold its objects.
function fresh(v: unknown): unknown {
  if (v === null || typeof v !== 'object') return v;
  if (Array.isArray(v)) return v.map(fresh);
  const out: Obj = {};
  for (const k of Object.keys(v)) out[k] = fresh((v as Obj)[k]);
  return out;
}

export interface ShapedBoard {
  bundle: {
    board: Obj;
    groups: Obj[];
    columns: Obj[];
    items: Obj[];
    cells: Obj[];
    deps: Obj[];
    people: Obj[];
    automations: Obj[];
  };
  role: string;
  visibility: string;
}

/** `your_role` and `visibility` stand in the board record, beside it, or both. */
export function board_field(server: Obj, name: string): string {
  const board = is_obj(server.board) ? server.board : {};
  return text(board[name] ?? server[name]);
}

export function shape_board_record(b: Obj, now: number): Obj {
  return {
    id: text(b.id),
    name: text(b.name, 'Board'),
    icon: text(b.icon),
    color: text(b.color),
    kind: text(b.kind, 'board'),
    description: text(b.description),
    created_at: ms_time(b.created_at, now),
    updated_at: ms_time(b.updated_at, now),
    archived: flag(b.archived),
  };
}

export function shape_board_bundle(server: Obj, now = Date.now()): ShapedBoard {
  const b = is_obj(server.board) ? server.board : {};
  const boardId = text(b.id ?? server.board_id);
  const board = {
    ...shape_board_record(b, now),
    id: boardId,
    version: num(b.version ?? server.version),
  };
  const groups = rows(server.groups).map((g) => ({
    id: text(g.id),
    board_id: boardId,
    title: text(g.title),
    color: text(g.color),
    pos: num(g.pos),
    collapsed: flag(g.collapsed),
  }));
  const columns = rows(server.columns).map((c) => ({
    id: text(c.id),
    board_id: boardId,
    title: text(c.title),
    type: text(c.type ?? c.kind),
    settings: c.settings === undefined ? null : fresh(c.settings),
    pos: num(c.pos),
    width: num(c.width, 160),
    hidden: flag(c.hidden),
  }));
  const items = rows(server.items).map((it) => ({
    id: text(it.id),
    board_id: boardId,
    group_id: or_null(it.group_id),
    parent_id: or_null(it.parent_id),
    name: text(it.name),
    pos: num(it.pos),
    created_at: ms_time(it.created_at, now),
    updated_at: ms_time(it.updated_at, now),
    deleted_at: null,
  }));
  const cells = rows(server.cells).map((c) => ({
    item_id: text(c.item_id),
    column_id: text(c.column_id),
    value: c.value === undefined ? null : fresh(c.value),
  }));
  const deps = rows(server.deps).map((d) => ({
    id: text(d.id),
    pred_id: text(d.pred_id),
    succ_id: text(d.succ_id),
    type: text(d.type, 'FS'),
    lag: num(d.lag),
  }));
  const people = rows(server.people).map((p) => ({
    id: text(p.id),
    name: text(p.name),
    email: text(p.email),
    avatar: text(p.avatar),
    color: person_color(p),
    tz: text(p.tz, 'Europe/London'),
    capacity_hours: num(p.capacity_hours, 40),
  }));
  return {
    bundle: { board, groups, columns, items, cells, deps, people, automations: [] },
    role: board_field(server, 'your_role'),
    visibility: board_field(server, 'visibility'),
  };
}

/** A rule as the desktop lists it; the server's last sweep stands for its last run. */
export function shape_automation(a: Obj, boardId: string): Obj {
  const list = (v: unknown) => (v === undefined || v === null ? [] : fresh(v));
  return {
    id: text(a.id),
    board_id: text(a.board_id, boardId),
    name: text(a.name),
    trigger: fresh(a.trigger ?? null),
    conditions: list(a.conditions),
    actions: list(a.actions),
    enabled: flag(a.enabled),
    last_run: a.last_swept_at === undefined || a.last_swept_at === null ? null : a.last_swept_at,
    run_count: num(a.run_count),
  };
}
