// The programme list shared by the home card, the Programmes page and the budget card: loaded
// from the backend, fetched again after every change, with one change at a time.
import { create } from 'zustand';
import { api, errorText } from '../../../ipc/ipc';
import { follow_company_list } from '../../../team-server/companyEvents';
import { is_signed_in } from '../../../team-server/serverTransport';
import { readProgrammes, type Programme } from './figures';

interface ProgrammeState {
  list: Programme[];
  loaded: boolean;
  /** "Programmes: <message>" of the last failed change; the home page reports a failed list. */
  error: string | null;
  busy: boolean;
  load(): Promise<void>;
  /** Runs one change; false when it failed (the message shows above the page). */
  change<T>(run: () => Promise<T>): Promise<{ ok: true; value: T } | { ok: false }>;
}

export const useProgrammes = create<ProgrammeState>()((set, get) => ({
  list: [],
  loaded: false,
  error: null,
  busy: false,

  async load() {
    try {
      const list = readProgrammes(await api.programmesList());
      set({ list, loaded: true });
    } catch {
      // the last list stays; the home view's own fetch shows the message
      set({ loaded: true });
    }
  },

  async change(run) {
    if (get().busy) return { ok: false };
    set({ busy: true });
    try {
      const value = await run();
      set({ error: null });
      return { ok: true, value };
    } catch (e) {
      set({ error: `Programmes: ${errorText(e)}` });
      return { ok: false };
    } finally {
      set({ busy: false });
      await get().load();
    }
  },
}));

let followers = 0;
let unfollow: (() => void) | null = null;

/** While a programme list shows, another user's change on the team server reloads it. */
export function followProgrammeEvents(): () => void {
  followers += 1;
  if (followers === 1 && is_signed_in()) {
    unfollow = follow_company_list('programmes', () => void useProgrammes.getState().load());
  }
  return () => {
    followers -= 1;
    if (followers === 0) {
      unfollow?.();
      unfollow = null;
    }
  };
}

export const activeProgrammes = (list: readonly Programme[]) => list.filter((p) => !p.archived);

/** The record `programme_save` takes for an existing programme, with changes laid over it. */
export function saveRecord(p: Programme, patch: Partial<Programme> = {}): Record<string, unknown> {
  const q = { ...p, ...patch };
  const rec: Record<string, unknown> = {
    id: q.id,
    name: q.name,
    color: q.color || '',
    description: q.description || '',
    board_ids: q.board_ids,
  };
  if (q.budget !== undefined) rec.budget = q.budget;
  if (q.spent !== undefined) rec.spent = q.spent;
  return rec;
}
