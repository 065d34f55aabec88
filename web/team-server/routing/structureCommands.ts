// Groups and columns.

import { id_of, num, or_default, seg, text, without } from './args';
import { board_or_last } from './boardArgs';
import type { RouteGroup } from './route';
import { run_pool } from './workers';

const board_path = (boardId: string | null) => `/api/boards/${seg(boardId ?? '')}`;

export const structureCommands: RouteGroup = {
  create_group: async (args, send) =>
    id_of(
      await send('POST', board_path(board_or_last(args)) + '/groups', {
        title: text(args.title, 'New group'),
        color: or_default(args.color, null),
      }),
    ),
  update_group: async (args, send) => {
    await send('PATCH', `/api/groups/${seg(args.groupId)}`, without(args, 'groupId'));
  },
  delete_group: async (args, send) => {
    await send('DELETE', `/api/groups/${seg(args.groupId)}`);
  },
  create_column: async (args, send) =>
    id_of(
      await send('POST', board_path(board_or_last(args)) + '/columns', {
        title: text(args.title, 'New column'),
        kind: text(args.kind, 'text'),
        settings: or_default(args.settings, null),
      }),
    ),
  update_column: async (args, send) => {
    await send('PATCH', `/api/columns/${seg(args.columnId)}`, without(args, 'columnId'));
  },
  delete_column: async (args, send) => {
    await send('DELETE', `/api/columns/${seg(args.columnId)}`);
  },
  reorder_columns: async (args, send) => {
    const updates = Array.isArray(args.updates) ? (args.updates as unknown[][]) : [];
    await run_pool(updates, ([columnId, pos]) =>
      send('PATCH', `/api/columns/${seg(columnId)}`, { pos: num(pos) }),
    );
  },
};
