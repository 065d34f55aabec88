// Everything a report is made from besides the board bundle, fetched before the dialog opens.
// Each step that fails only leaves its part empty.
import { api } from '../../ipc/ipc';
import type { BoardBundle, Id } from '../../board/types';
import type { AuditEntry } from '../audit/logic';
import type { RaidEntry } from '../raid/logic';

export interface VarianceRow {
  name: string;
  start_drift: number | null;
  end_drift: number | null;
}

export interface Variance {
  baseline_name?: string | null;
  created_at?: number | null;
  rows: VarianceRow[];
  summary?: { added?: number; removed?: number } | null;
}

export interface PersonCost {
  name: string;
  hours: number;
  rate: number;
  cost: number;
}

export interface CostRollup {
  currency?: string | null;
  budget?: number | null;
  total_cost?: number | null;
  total_hours?: number | null;
  by_person?: PersonCost[] | null;
}

export interface ItemUpdate {
  item_id: Id;
  author?: string | null;
  body: string;
  created_at: number;
}

export interface ReportData {
  bundle: BoardBundle;
  audit: AuditEntry[];
  variance: Variance | null;
  raid: RaidEntry[];
  cost: CostRollup | null;
  updates: ItemUpdate[];
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

async function settle<T>(run: () => Promise<unknown>, read: (v: unknown) => T, empty: T) {
  try {
    return read(await run());
  } catch {
    return empty;
  }
}

// The most items whose conversations are fetched for one report.
const UPDATE_ITEMS = 300;

async function itemUpdates(bundle: BoardBundle): Promise<ItemUpdate[]> {
  const carried = (bundle as unknown as Obj)['updates'];
  if (Array.isArray(carried)) return carried as ItemUpdate[];
  const counts = await settle(
    () => api.updateCounts(bundle.board.id),
    (v) => (isObj(v) ? v : {}),
    {} as Obj,
  );
  const ids = bundle.items
    .filter((i) => !i.deleted_at && !i.parent_id && Number(counts[i.id]) > 0)
    .slice(0, UPDATE_ITEMS)
    .map((i) => i.id);
  const out: ItemUpdate[] = [];
  for (const id of ids) {
    const got = await settle(() => api.listUpdates(id), list<ItemUpdate>, []);
    for (const u of got) if (isObj(u)) out.push({ ...u, item_id: id });
  }
  return out;
}

const isRollup = (v: unknown): v is CostRollup =>
  isObj(v) && (typeof v['total_cost'] === 'number' || typeof v['budget'] === 'number');

export async function gatherReport(bundle: BoardBundle): Promise<ReportData> {
  const boardId = bundle.board.id;
  const audit = await settle(() => api.auditLog(boardId, 500), list<AuditEntry>, []);
  const baselines = await settle(() => api.listBaselines(boardId), list<{ id: string }>, []);
  let variance: Variance | null = null;
  const first = baselines[0];
  if (first && typeof first.id === 'string') {
    variance = await settle(
      () => api.baselineVariance(first.id),
      (v) => (isObj(v) && Array.isArray(v['rows']) ? (v as unknown as Variance) : null),
      null,
    );
  }
  const raid = await settle(() => api.listRaid(boardId), list<RaidEntry>, []);
  const cost = await settle(
    () => api.costRollup(boardId),
    (v) => (isRollup(v) ? v : null),
    null,
  );
  const updates = await itemUpdates(bundle).catch((): ItemUpdate[] => []);
  return { bundle, audit, variance, raid, cost, updates };
}
