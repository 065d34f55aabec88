// Saved views of a board.

import { server_request } from '../serverRequest';
import { id_of, is_obj, list_of, num, or_default, seg, text } from './args';
import { board_or_last } from './boardArgs';
import type { RouteGroup } from './route';

/** A view's settings as an object: stored text is parsed, anything unreadable is empty. */
export function view_config(v: unknown): unknown {
  if (is_obj(v)) return v;
  if (typeof v === 'string') {
    try {
      const parsed: unknown = JSON.parse(v);
      return is_obj(parsed) ? parsed : {};
    } catch {
      return {};
    }
  }
  return {};
}

export const viewCommands: RouteGroup = {
  list_views: async (args) => {
    const boardId = board_or_last(args) ?? '';
    return list_of(await server_request('GET', `/api/boards/${seg(boardId)}/views`), 'views')
      .filter(is_obj)
      .map((v) => ({
        id: text(v.id),
        board_id: text(v.board_id, boardId),
        name: text(v.name, 'View'),
        kind: text(v.kind, 'table'),
        config: view_config(v.config),
        pos: num(v.pos),
      }));
  },
  save_view: async (args, send) =>
    id_of(
      await send('POST', `/api/boards/${seg(board_or_last(args) ?? '')}/views`, {
        id: or_default(args.id, null),
        name: text(args.name, 'View'),
        kind: text(args.kind, 'table'),
        config: or_default(args.config, {}),
        pos: or_default(args.pos, null),
      }),
    ),
  delete_view: async (args, send) => {
    await send('DELETE', `/api/views/${seg(args.id ?? args.viewId)}`);
  },
};
