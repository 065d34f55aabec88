// The share commands, through the command client (which sends them to the company server while
// signed in). Errors reach callers as their text.
import { getDateFormat } from '../board/cells';
import { backendInvoke, errorText, type Args } from '../ipc/ipc';
import type { Id } from '../board/types';
import { shareCompletionArg, type ShareLink } from './shareText';

export type ShareCommand = 'share_list' | 'share_create' | 'share_refresh' | 'share_revoke';

export async function shareInvoke<T = unknown>(name: ShareCommand, args?: Args): Promise<T> {
  try {
    return await backendInvoke<T>(name, args);
  } catch (e) {
    throw new Error(errorText(e), { cause: e });
  }
}

export async function boardLinks(boardId: Id): Promise<ShareLink[]> {
  const all = await shareInvoke<ShareLink[]>('share_list');
  return (Array.isArray(all) ? all : []).filter((l) => l.board_id === boardId);
}

export function refreshLink(token: string, boardId: Id): Promise<number> {
  return shareInvoke<number>('share_refresh', {
    token,
    password: null,
    completion: shareCompletionArg(boardId),
    dateFormat: getDateFormat(),
  });
}
