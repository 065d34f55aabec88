// The recycle bin, the purge of deleted records and the erasure of a person.

import { server_request } from '../serverRequest';
import { is_obj, list_of, ms_time, num, seg, text } from './args';
import { board_or_last, named_board } from './boardArgs';
import type { RouteGroup, Send } from './route';

const bin_path = (boardId: string) => `/api/boards/${seg(boardId)}/recycle-bin`;

async function empty_bin(send: Send, boardId: string): Promise<number> {
  const reply = await send('POST', bin_path(boardId) + '/empty', {});
  return num(is_obj(reply) ? reply.removed : undefined);
}

export const recycleCommands: RouteGroup = {
  recycle_bin: async (args) => {
    const boardId = board_or_last(args) ?? '';
    const now = Date.now();
    return list_of(await server_request('GET', bin_path(boardId)), 'items')
      .filter(is_obj)
      .map((it) => ({
        id: text(it.id),
        board_id: boardId,
        group_id: it.group_id ?? null,
        parent_id: it.parent_id ?? null,
        name: text(it.name),
        pos: num(it.pos),
        created_at: ms_time(it.created_at, now),
        updated_at: ms_time(it.updated_at, now),
        deleted_at: ms_time(it.deleted_at, now),
      }));
  },
  empty_recycle_bin: async (args, send) => empty_bin(send, named_board(args) ?? ''),
  purge_deleted: async (args, send) => {
    const boardId = named_board(args);
    if (boardId === null) return send('POST', '/api/privacy/purge', {});
    return { items: await empty_bin(send, boardId), boards: 0, audit_entries: 0, index_rows: 0 };
  },
  erase_person: async (args, send) =>
    send('POST', `/api/privacy/erase/${seg(args.personId ?? args.id)}`, {}),
};
