// The home page's data: every board's bundle, then each board's RAID log and newest baseline
// variance, and the programmes. One module-wide cache serves every instance of the view; a load
// within 5 seconds of the last one is skipped and a second caller waits for the one running.
import { create } from 'zustand';
import { useBoard } from '../../board/board';
import { afterPaint } from '../../board/store/afterPaint';
import type { Board, BoardBundle, Id } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import { server_request } from '../../team-server/serverRequest';
import { is_signed_in } from '../../team-server/serverTransport';
import type { RaidEntry } from '../raid/logic';
import type { DriftInput } from './summary';

export const FRESH_MS = 5_000;
export const RELOAD_MS = 30_000;
export const BULLETIN_MS = 10_000;
export const PUBLISH_MS = 250;

export interface Programme {
  id: string;
  name: string;
  description: string;
  color: string;
  board_ids: string[];
  archived: number | boolean;
  created_at: number;
  budget?: number;
  spent?: number;
}

export interface HomeData {
  bundles: BoardBundle[];
  /** When the bundles were loaded; the statistics measure "today" from it. */
  at: number;
  raid: ReadonlyMap<Id, RaidEntry[]>;
  drift: ReadonlyMap<Id, DriftInput>;
}

interface HomeStore {
  data: HomeData | null;
  programmes: Programme[];
  programmesError: string | null;
  /** Why the project list could not be read (the backend did not answer), else null. */
  boardsError: string | null;
  /** Signed in, the boards the user owns: Home's own list. Null lists every loaded board. */
  ownBoards: ReadonlySet<Id> | null;
}

export const useHomeData = create<HomeStore>()(() => ({
  data: null,
  programmes: [],
  programmesError: null,
  boardsError: null,
  ownBoards: null,
}));

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

const isBundle = (v: unknown): v is BoardBundle =>
  isObj(v) &&
  isObj(v.board) &&
  typeof v.board.id === 'string' &&
  Array.isArray(v.items) &&
  Array.isArray(v.columns);

// One fetch per board at a time, whoever asks.
const boardsInFlight = new Map<Id, Promise<BoardBundle | null>>();

function fetchBoard(id: Id): Promise<BoardBundle | null> {
  let p = boardsInFlight.get(id);
  if (!p) {
    p = api
      .getBoard(id)
      .then((b) => {
        if (!isBundle(b)) return null;
        return {
          ...b,
          groups: Array.isArray(b.groups) ? b.groups : [],
          cells: Array.isArray(b.cells) ? b.cells : [],
          people: Array.isArray(b.people) ? b.people : [],
        };
      })
      // a board deleted meanwhile, or any other failure, leaves that board out
      .catch(() => null)
      .finally(() => boardsInFlight.delete(id));
    boardsInFlight.set(id, p);
  }
  return p;
}

// The board the shell read at start (the last one opened), when it is whole: the first load
// takes it rather than asking the backend for it again, so that its card paints before any of
// Home's own answers arrive. Later loads read every board afresh.
function startBundle(): BoardBundle | null {
  const b: unknown = useBoard.getState().bundle;
  if (!isBundle(b) || b.rest === true) return null;
  return Array.isArray(b.groups) && Array.isArray(b.cells) && Array.isArray(b.people) ? b : null;
}

// The live boards; a failure to list them is kept, so Home does not pass it off as no projects.
async function boardList(): Promise<Board[]> {
  const stored = useBoard.getState().boards;
  if (stored.length > 0) {
    useHomeData.setState({ boardsError: null });
    return stored.filter((b) => !b.archived);
  }
  try {
    const list = await api.listBoards();
    useHomeData.setState({ boardsError: null });
    return Array.isArray(list) ? (list as Board[]).filter((b) => isObj(b) && !b.archived) : [];
  } catch (e) {
    useHomeData.setState({ boardsError: errorText(e) });
    return [];
  }
}

/** The ids of the boards the server lists as the user's own; null when it cannot say. */
export function ownBoardIds(reply: unknown): Set<Id> | null {
  const list = isObj(reply) ? reply.boards : reply;
  if (!Array.isArray(list)) return null;
  return new Set(
    list
      .filter(isObj)
      .filter((b) => b.is_mine === true || b.your_role === 'owner')
      .map((b) => String(b.id)),
  );
}

// Signed in, Home lists only the user's own boards; every other board the user can see still
// loads, for the user's work across projects. A failed read lists them all.
async function readOwnBoards(): Promise<void> {
  if (!is_signed_in()) {
    useHomeData.setState({ ownBoards: null });
    return;
  }
  try {
    useHomeData.setState({ ownBoards: ownBoardIds(await server_request('GET', '/api/boards')) });
  } catch {
    useHomeData.setState({ ownBoards: null });
  }
}

async function sideData(
  bundles: readonly BoardBundle[],
): Promise<Pick<HomeData, 'raid' | 'drift'>> {
  const raid = new Map<Id, RaidEntry[]>();
  const drift = new Map<Id, DriftInput>();
  await Promise.all(
    bundles.map(async ({ board }) => {
      const [entries, baselines] = await Promise.all([
        api.listRaid(board.id).catch(() => []),
        api.listBaselines(board.id).catch(() => []),
      ]);
      raid.set(board.id, Array.isArray(entries) ? (entries as RaidEntry[]) : []);
      const list = Array.isArray(baselines) ? baselines.filter(isObj) : [];
      if (list.length === 0) {
        drift.set(board.id, { hasBaseline: false });
        return;
      }
      const newest = list.reduce((a, b) =>
        Number(b.created_at ?? 0) > Number(a.created_at ?? 0) ? b : a,
      );
      const input: DriftInput = { hasBaseline: true };
      try {
        const variance = await api.baselineVariance(String(newest.id));
        input.baseline = { name: typeof newest.name === 'string' ? newest.name : '', variance };
      } catch {
        // the variance stays absent
      }
      drift.set(board.id, input);
    }),
  );
  return { raid, drift };
}

let loadedAt = 0;
let pending: Promise<HomeData | null> | null = null;

/** Loads unless the cache is fresh; a caller during a load waits for that load. */
export function loadHome(force = false): Promise<HomeData | null> {
  if (pending) return pending;
  if (!force && loadedAt > 0 && Date.now() - loadedAt < FRESH_MS)
    return Promise.resolve(useHomeData.getState().data);
  pending = (async () => {
    try {
      void loadProgrammes();
      const first = loadedAt === 0 ? startBundle() : null;
      const [boards] = await Promise.all([boardList(), readOwnBoards()]);
      const at = Date.now();
      const previous = useHomeData.getState().data;
      const arrived = new Map<Id, BoardBundle>();
      let bundles: BoardBundle[] = [];
      // Bundles show as they arrive, a few at a time, so the first cards paint long before the
      // last board of a large set is in; until the side data comes, the last RAID and variance
      // stay in place.
      const publish = () => {
        bundles = boards.flatMap((b) => arrived.get(b.id) ?? []);
        useHomeData.setState({
          data: {
            bundles,
            at,
            raid: previous?.raid ?? new Map(),
            drift: previous?.drift ?? new Map(),
          },
        });
      };
      let timer: ReturnType<typeof setTimeout> | null = null;
      let published = false;
      await Promise.all(
        boards.map(async (b) => {
          const bundle = b.id === first?.board.id ? first : await fetchBoard(b.id);
          if (!bundle) return;
          arrived.set(b.id, bundle);
          if (!published) {
            published = true;
            publish();
          } else
            timer ??= setTimeout(() => {
              timer = null;
              publish();
            }, PUBLISH_MS);
        }),
      );
      if (timer !== null) clearTimeout(timer);
      // Boards removed from the list while loading drop out as well.
      const live = new Set(useBoard.getState().boards.map((b) => b.id));
      for (const id of [...arrived.keys()]) if (live.size > 0 && !live.has(id)) arrived.delete(id);
      publish();
      loadedAt = Date.now();
      const data = useHomeData.getState().data as HomeData;
      const final = bundles;
      // Its hundred requests wait until the frame showing every board is painted.
      afterPaint(() => {
        void sideData(final).then((side) => {
          const now = useHomeData.getState().data;
          if (now?.bundles === final) useHomeData.setState({ data: { ...now, ...side } });
        });
      });
      return data;
    } finally {
      pending = null;
    }
  })();
  return pending;
}

export async function loadProgrammes(): Promise<void> {
  try {
    const list = await api.programmesList();
    useHomeData.setState({
      programmes: Array.isArray(list) ? (list as Programme[]).filter(isObj) : [],
      programmesError: null,
    });
  } catch (e) {
    useHomeData.setState({ programmesError: errorText(e) });
  }
}

/** For tests: forget everything loaded. */
export function resetHomeCache(): void {
  loadedAt = 0;
  pending = null;
  boardsInFlight.clear();
  useHomeData.setState({
    data: null,
    programmes: [],
    programmesError: null,
    boardsError: null,
    ownBoards: null,
  });
}
