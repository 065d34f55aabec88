// Offers the passing of time to the date and stuck-status rules while the window is open: on
// timers, on focus, and when the backend's own sweeper says rules fired. Errors are swallowed:
// the next pass tries again.
import { useEffect } from 'react';
import { useBoard } from '../board/board';
import type { Board } from '../board/types';
import { api, onBackendEvent } from '../ipc/ipc';
import { is_offline, is_signed_in } from '../team-server/serverTransport';

export const FIRST_PASS_MS = 2_500;
export const OPEN_BOARD_MS = 60_000;
export const ALL_BOARDS_MS = 300_000;

/** How many rules an answer of a run command reports as fired. */
export function firedCount(answer: unknown): number {
  if (typeof answer === 'number') return Number.isFinite(answer) ? answer : 0;
  if (answer && typeof answer === 'object') {
    const fired = (answer as { fired?: unknown }).fired;
    if (Array.isArray(fired)) return fired.length;
    if (typeof fired === 'number' && Number.isFinite(fired)) return fired;
  }
  return 0;
}

export function ranText(n: number): string {
  return `${n} automation${n === 1 ? '' : 's'} ran`;
}

type Scope = 'all' | 'open';

async function boardsOf(scope: Scope): Promise<string[]> {
  if (scope === 'open') {
    const id = useBoard.getState().boardId;
    return id ? [id] : [];
  }
  try {
    const list = await api.listBoards();
    return Array.isArray(list) ? (list as Board[]).filter((b) => !b.archived).map((b) => b.id) : [];
  } catch {
    return [];
  }
}

async function countOf(run: () => Promise<unknown>): Promise<number> {
  try {
    return firedCount(await run());
  } catch {
    return 0;
  }
}

async function reloadOpenBoard(): Promise<void> {
  const { boardId, loadBoard } = useBoard.getState();
  if (!boardId) return;
  try {
    await loadBoard(boardId);
  } catch {
    // the board as it was stays
  }
}

/** Starts the poller; the returned function stops it. */
export function startAutomationPoller(): () => void {
  let running = false;
  let stopped = false;

  const report = async (total: number) => {
    if (stopped || total <= 0) return;
    await reloadOpenBoard();
    if (!stopped) useBoard.getState().say(ranText(total));
  };

  const pass = async (scope: Scope) => {
    // Rules run on the team server; offline there is nothing to run them against.
    if (running || (is_signed_in() && is_offline())) return;
    running = true;
    try {
      let total = 0;
      for (const id of await boardsOf(scope)) {
        total += await countOf(() => api.runTimeAutomations(id));
        total += await countOf(() => api.runDateAutomations(id));
      }
      await report(total);
    } finally {
      running = false;
    }
  };

  const first = setTimeout(() => void pass('all'), FIRST_PASS_MS);
  const open = setInterval(() => void pass('open'), OPEN_BOARD_MS);
  const all = setInterval(() => void pass('all'), ALL_BOARDS_MS);
  const onFocus = () => void pass('open');
  window.addEventListener('focus', onFocus);

  let unlisten: (() => void) | null = null;
  void onBackendEvent('automations-fired', (payload) => {
    if (stopped) return;
    void reloadOpenBoard().then(() => {
      if (!stopped && typeof payload === 'number' && payload > 0) {
        useBoard.getState().say(ranText(payload));
      }
    });
  }).then((off) => {
    if (stopped) off();
    else unlisten = off;
  });

  return () => {
    stopped = true;
    clearTimeout(first);
    clearInterval(open);
    clearInterval(all);
    window.removeEventListener('focus', onFocus);
    unlisten?.();
  };
}

/** Mounted once by the application shell. */
export function useAutomationPoller(): void {
  useEffect(() => startAutomationPoller(), []);
}
