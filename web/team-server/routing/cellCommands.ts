// Cell values: one at a time or one value over many items, 500 edits a request at most.

import { server_request } from '../serverRequest';
import { ServerError } from '../serverError';
import { EMPTY_RUN, seg, type Args } from './args';
import { board_or_last } from './boardArgs';
import type { RouteGroup } from './route';
import { slices } from './workers';

export const NO_BOARD_TEXT = 'No board is open, so the change could not be saved.';

function cells_path(args: Args): string {
  const boardId = board_or_last(args);
  if (boardId === null) throw new ServerError(NO_BOARD_TEXT, 400);
  return `/api/boards/${seg(boardId)}/cells`;
}

export const cellCommands: RouteGroup = {
  set_cell: async (args) => {
    const path = cells_path(args);
    await server_request('POST', path, {
      edits: [{ item_id: args.itemId, column_id: args.columnId, value: args.value ?? null }],
    });
    return EMPTY_RUN();
  },
  bulk_set_cell: async (args) => {
    const path = cells_path(args);
    const items = Array.isArray(args.itemIds) ? args.itemIds : [];
    for (const slice of slices(items)) {
      await server_request('POST', path, {
        edits: slice.map((itemId) => ({
          item_id: itemId,
          column_id: args.columnId,
          value: args.value ?? null,
        })),
      });
    }
    return items.length;
  },
};
