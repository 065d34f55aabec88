// Dependencies and the schedule of the open board, and the refresh of its mirror columns.
import { api } from '../../ipc/ipc';
import type { Id } from '../types';
import type { StoreKit } from './kit';
import {
  MIRROR_POLL_MS,
  firstTimeline,
  isObj,
  plural,
  type BoardState,
  type Schedule,
} from './state';

// ---- the mirror module is loaded on demand; the mirror columns' own issue provides it

export interface MirrorModule {
  refreshMirrorValues(columnId: Id): Promise<unknown>;
}
let loadMirrorModule: () => Promise<MirrorModule | null> = async () => null;

/** Names the loader of the mirror module (the mirror columns register theirs here). */
export function setMirrorModuleLoader(loader: () => Promise<MirrorModule | null>): void {
  loadMirrorModule = loader;
}

// Mirror refresh: one timer, one refresh at a time, one poll per page.
let mirrorTimer: ReturnType<typeof setTimeout> | undefined;
let mirrorRunning = false;
let mirrorPoll: ReturnType<typeof setInterval> | undefined;
let onWindowFocus: (() => void) | null = null;

export function resetMirrorTimers(): void {
  clearTimeout(mirrorTimer);
  clearInterval(mirrorPoll);
  mirrorTimer = mirrorPoll = undefined;
  mirrorRunning = false;
  if (typeof window !== 'undefined' && onWindowFocus) {
    window.removeEventListener('focus', onWindowFocus);
  }
}

type Fields = 'schedule';
type Actions =
  | 'recalc'
  | 'setDep'
  | 'removeDep'
  | 'propagateDates'
  | 'cascadeDates'
  | 'scheduleMirrorRefresh'
  | 'startMirrorPoll';

export function scheduleActions(k: StoreKit): Pick<BoardState, Fields | Actions> {
  const { set, get, say, fail } = k;
  return {
    schedule: null,

    async recalc() {
      const s = get();
      if (!s.boardId || !s.bundle) return;
      const col = firstTimeline(s.bundle);
      if (!col) {
        set({ schedule: null });
        return;
      }
      const boardId = s.boardId;
      try {
        const schedule = (await api.computeSchedule(boardId, col.id, false)) as Schedule | null;
        if (get().boardId === boardId) set({ schedule });
      } catch {
        // the schedule marks stay as they were
      }
    },

    async setDep(predId, succId, kind = 'FS', lag = 0) {
      if (predId === succId) {
        say('An item cannot depend on itself');
        return;
      }
      try {
        await api.setDependency(predId, succId, kind, lag);
        // A new link can leave its follower overlapping the task it waits for: the cascade
        // moves the follower (and whatever follows it) just far enough, never earlier.
        const boardId = get().boardId;
        const col = firstTimeline(get().bundle);
        const res =
          boardId && col
            ? ((await api.computeSchedule(boardId, col.id, true, predId)) as Schedule | null)
            : null;
        const moved = res?.written_back ?? 0;
        await get().refresh();
        await get().recalc();
        const shifted = moved > 0 ? ` · shifted ${plural(moved, 'dependent item')}` : '';
        if (get().schedule?.cycles?.length) {
          say('Warning: this link creates a circular dependency');
        } else if (lag) {
          say(`Linked (${kind}, ${lag > 0 ? '+' : ''}${lag}d lag)${shifted}`);
        } else {
          say(`Linked (${kind})${shifted}`);
        }
      } catch (e) {
        fail(e);
      }
    },

    async removeDep(predId, succId) {
      try {
        await api.removeDependency(predId, succId);
        await get().refresh();
        await get().recalc();
        say('Dependency removed');
      } catch (e) {
        fail(e);
      }
    },

    async propagateDates() {
      const s = get();
      const col = firstTimeline(s.bundle);
      if (!s.boardId || !col) {
        say('Add a Timeline column first');
        return;
      }
      if (!s.bundle?.deps.length) {
        say('No dependencies to schedule from');
        return;
      }
      try {
        const res = (await api.computeSchedule(s.boardId, col.id, true)) as Schedule | null;
        set({ schedule: res });
        await get().refresh();
        await get().recalc();
        const cycles = res?.cycles?.length ?? 0;
        const moved = res?.written_back ?? 0;
        if (cycles > 0) say(`Circular dependency - ${cycles} item(s) skipped`);
        else if (moved === 0) say('Already up to date - no dates changed');
        else say(`Moved ${plural(moved, 'linked item')}`);
      } catch (e) {
        fail(e);
      }
    },

    async cascadeDates(itemId) {
      const s = get();
      const col = firstTimeline(s.bundle);
      if (!s.boardId || !col) return;
      if (!s.bundle?.deps.length) {
        await get().recalc();
        return;
      }
      // The cascade answers only the items it reached: the board's schedule comes from recalc.
      const res = (await api.computeSchedule(s.boardId, col.id, true, itemId)) as Schedule | null;
      const moved = res?.written_back ?? 0;
      if (moved > 0) await get().refresh();
      await get().recalc();
      if (moved > 0) say(`Shifted ${plural(moved, 'dependent item')}`);
      if (res?.cycles?.length) say('Warning: circular dependency - chain not fully shifted');
    },

    scheduleMirrorRefresh(delay = 250) {
      if (mirrorRunning) return;
      clearTimeout(mirrorTimer);
      mirrorTimer = setTimeout(() => {
        mirrorTimer = undefined;
        const mirrors = get().bundle?.columns.filter((c) => c.type === 'mirror') ?? [];
        if (mirrors.length === 0 || mirrorRunning) return;
        mirrorRunning = true;
        void (async () => {
          try {
            const mod = await loadMirrorModule();
            if (!mod) return;
            for (const col of mirrors) {
              try {
                await mod.refreshMirrorValues(col.id);
              } catch {
                // a failing column is skipped
              }
            }
          } catch {
            // no mirror module: nothing to refresh
          } finally {
            mirrorRunning = false;
          }
        })();
      }, delay);
    },

    startMirrorPoll() {
      if (mirrorPoll !== undefined) return;
      if (typeof window !== 'undefined') {
        onWindowFocus ??= () => get().scheduleMirrorRefresh(50);
        window.addEventListener('focus', onWindowFocus);
      }
      mirrorPoll = setInterval(() => {
        const s = get();
        const b = s.bundle;
        if (!b || !b.columns.some((c) => c.type === 'mirror')) return;
        const foreign = b.cells.some(
          (c) =>
            isObj(c.value) &&
            typeof c.value['colId'] === 'string' &&
            typeof c.value['boardId'] === 'string' &&
            c.value['boardId'] !== s.boardId,
        );
        if (foreign) get().scheduleMirrorRefresh(0);
      }, MIRROR_POLL_MS);
    },
  };
}
