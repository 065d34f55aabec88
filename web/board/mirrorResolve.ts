// Keeps mirror cells fresh and links items to another board's items by a matched key. A mirror
// cell holds a copy of the source's display text with the source's coordinates.
import { api } from '../ipc/ipc';
import { cellText, obj } from '../registry/cellLogic';
import { loadBoardCached } from '../registry/host';
import type { MirrorMatching } from '../registry/context';
import { useBoard } from './board';
import {
  MATCH_BY_NAME,
  compareSides,
  describeReport,
  suggestColumnPairs,
  type MatchOptions,
  type MatchReport,
  type Side,
  type SuggestSide,
} from './mirrorMatch';
import type { BoardBundle, Column, Id, Item } from './types';

export { MATCH_BY_NAME, describeReport, suggestColumnPairs };

const UNMATCHABLE = new Set(['mirror', 'files', 'dependency', 'time_tracking']);
export const SOURCE_DELETED = '(source deleted)';

export const matchableColumns = (cols: readonly Column[]) =>
  cols.filter((c) => !UNMATCHABLE.has(c.type));
export const mirrorableColumns = (cols: readonly Column[]) =>
  cols.filter((c) => c.type !== 'mirror');

const liveItems = (b: BoardBundle) => b.items.filter((i) => !i.deleted_at);

export function matchValue(bundle: BoardBundle, itemId: Id, colId: string): string {
  if (colId === MATCH_BY_NAME) return bundle.items.find((i) => i.id === itemId)?.name ?? '';
  return cellText(bundle, itemId, colId);
}

export function sides(bundle: BoardBundle, colId: string): Side[] {
  return liveItems(bundle).map((i) => ({
    id: i.id,
    name: i.name,
    raw: matchValue(bundle, i.id, colId),
  }));
}

export function sidesForSuggest(bundle: BoardBundle): SuggestSide[] {
  return [
    { colId: MATCH_BY_NAME, title: 'Item name', values: sides(bundle, MATCH_BY_NAME) },
    ...matchableColumns(bundle.columns).map((c) => ({
      colId: c.id,
      title: c.title,
      values: sides(bundle, c.id),
    })),
  ];
}

export function mirrorCellValue(
  source: BoardBundle,
  item: Item,
  col: Column | undefined,
  colId: string,
  auto: boolean,
  matchKey: string,
): Record<string, unknown> {
  return {
    auto,
    boardId: source.board.id,
    boardName: source.board.name,
    colId,
    colTitle: col?.title ?? '',
    display: cellText(source, item.id, colId),
    itemId: item.id,
    itemName: item.name,
    matchKey,
  };
}

export interface DryRunRequest extends MatchOptions {
  boardId: string;
  matchLocalColId: string;
  matchForeignColId: string;
}

export async function dryRunMatch(
  req: DryRunRequest,
): Promise<MatchReport & { targetBundle: BoardBundle }> {
  const local = useBoard.getState().bundle;
  if (!local) throw new Error('No project open.');
  if (!req.boardId) throw new Error('Choose a project to match against.');
  let target: BoardBundle;
  try {
    target = await loadBoardCached(req.boardId);
  } catch {
    throw new Error('That project could not be loaded.');
  }
  const report = compareSides(
    sides(local, req.matchLocalColId),
    sides(target, req.matchForeignColId),
    { ci: req.ci, trim: req.trim, loose: req.loose },
  );
  return { ...report, targetBundle: target };
}

export interface ApplyOptions {
  keepManual?: boolean;
  clearUnmatched?: boolean;
  choices?: Record<Id, Id>;
  skip?: Id[];
}

const isHandPicked = (v: unknown) => {
  const o = obj(v);
  return o !== null && typeof o.colId === 'string' && o.auto !== true;
};

export async function applyMatches(
  mirrorColId: Id,
  settings: { mirrorColId: string },
  result: MatchReport & { targetBundle: BoardBundle },
  opts: ApplyOptions = {},
): Promise<{ written: number; skippedManual: number; cleared: number }> {
  const store = useBoard.getState();
  if (!store.bundle) throw new Error('No project open.');
  const keepManual = opts.keepManual !== false;
  const choices = opts.choices ?? {};
  const skip = new Set(opts.skip ?? []);
  const target = result.targetBundle;
  const srcCol = target.columns.find((c) => c.id === settings.mirrorColId);
  const current = (itemId: Id) => useBoard.getState().cellIndex.get(itemId, mirrorColId) ?? null;

  const work = [
    ...result.matched.map((m) => ({
      local: m.itemId,
      foreign: m.target?.id,
      key: m.key,
      hand: false,
    })),
    ...Object.entries(choices)
      .filter(([l]) => !skip.has(l))
      .map(([l, f]) => ({ local: l, foreign: f, key: '(chosen)', hand: true })),
  ];
  let written = 0;
  let skippedManual = 0;
  let cleared = 0;
  for (const w of work) {
    if (skip.has(w.local)) continue;
    if (!w.hand && choices[w.local] !== undefined && choices[w.local] !== w.foreign) continue;
    const item = target.items.find((i) => i.id === w.foreign);
    if (!item) continue;
    const now = current(w.local);
    if (keepManual && isHandPicked(now)) {
      skippedManual++;
      continue;
    }
    const next = mirrorCellValue(target, item, srcCol, settings.mirrorColId, true, w.key);
    const o = obj(now);
    if (o && o.itemId === next.itemId && o.colId === next.colId && o.display === next.display) {
      continue;
    }
    await useBoard.getState().setCell(w.local, mirrorColId, next, true);
    written++;
  }
  if (opts.clearUnmatched) {
    for (const row of [...result.unmatched, ...result.blank]) {
      const now = current(row.itemId);
      const o = obj(now);
      if (!o || typeof o.colId !== 'string') continue;
      if (keepManual && isHandPicked(now)) {
        skippedManual++;
        continue;
      }
      await useBoard.getState().setCell(row.itemId, mirrorColId, null, true);
      cleared++;
    }
  }
  return { written, skippedManual, cleared };
}

export async function refreshMirrorValues(mirrorColId: Id): Promise<number> {
  const bundle = useBoard.getState().bundle;
  if (!bundle) return 0;
  const cells = bundle.cells.filter((c) => {
    const o = obj(c.value);
    return (
      c.column_id === mirrorColId &&
      o !== null &&
      typeof o.colId === 'string' &&
      typeof o.boardId === 'string'
    );
  });
  const sources = new Map<string, BoardBundle | null>();
  let writes = 0;
  for (const cell of cells) {
    const o = obj(cell.value) as Record<string, unknown>;
    const boardId = o.boardId as string;
    if (!sources.has(boardId)) {
      const read =
        boardId === bundle.board.id
          ? bundle
          : await (api.getBoard(boardId) as Promise<BoardBundle>).catch(() => null);
      sources.set(boardId, read);
    }
    const source = sources.get(boardId);
    if (!source) continue;
    const item = source.items.find((i) => i.id === o.itemId && !i.deleted_at);
    let next: Record<string, unknown> | null = null;
    if (!item) {
      if (o.display !== SOURCE_DELETED) next = { ...o, display: SOURCE_DELETED };
    } else {
      const display = cellText(source, item.id, o.colId as string);
      if (display !== o.display || item.name !== o.itemName) {
        next = { ...o, display, itemName: item.name };
      }
    }
    if (next) {
      await useBoard.getState().setCell(cell.item_id, mirrorColId, next, true);
      writes++;
    }
  }
  return writes;
}

// The operations the mirror column's matching page calls.
export const mirrorMatching: MirrorMatching = {
  async suggest(local, foreign) {
    return suggestColumnPairs(sidesForSuggest(local), sidesForSuggest(foreign));
  },
  dryRun: (link) => dryRunMatch(link),
  async apply(colId, link, report, opts) {
    const target = await loadBoardCached(link.boardId);
    const full = { duplicateKeys: [], ...report, targetBundle: target };
    return applyMatches(colId, link, full, opts);
  },
  refresh: (colId) => refreshMirrorValues(colId),
  describe: (report) => describeReport(report ? { duplicateKeys: [], ...report } : null),
};
