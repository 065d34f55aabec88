// The shell's team-server services: the company policy, read at start and whenever the server
// changes, and the live sync of the board on screen while signed in.
import { useEffect } from 'react';
import { useBoard } from '../board/board';
import { fetchPolicy } from '../team-server/policy';
import { is_offline, is_signed_in, reachability } from '../team-server/serverTransport';
import { open_live_board, set_board_refresh, stop_live_board } from '../team-server/sync/liveBoard';

const UNREACHABLE = 'The team server cannot be reached.';

// The store keeps its bundle when a read fails; the poll learns of the failure from the
// connection model that every request updates.
async function refreshOpenBoard(): Promise<void> {
  await useBoard.getState().refresh();
  if (is_offline()) throw new Error(reachability().lastError || UNREACHABLE);
}

export function useTeamServices(): void {
  const boardId = useBoard((s) => s.boardId);

  useEffect(() => {
    const read = () => {
      if (is_signed_in()) void fetchPolicy();
    };
    read();
    window.addEventListener('velora:server-changed', read);
    return () => window.removeEventListener('velora:server-changed', read);
  }, []);

  useEffect(() => {
    if (!boardId || !is_signed_in()) {
      stop_live_board();
      return;
    }
    set_board_refresh(refreshOpenBoard);
    open_live_board(boardId, window.__VELORA_HOST__?.kind === 'desktop');
    return () => stop_live_board();
  }, [boardId]);
}
