// Cell values: one at a time or one value over many items, 500 edits a request at most.

import { ServerError } from '../serverError';
import { is_obj, seg, type Args } from './args';
import { board_or_last } from './boardArgs';
import type { RouteGroup } from './route';
import { slices } from './workers';

export const NO_BOARD_TEXT = 'No board is open, so the change could not be saved.';

function cells_path(args: Args): string {
  const boardId = board_or_last(args);
  if (boardId === null) throw new ServerError(NO_BOARD_TEXT, 400);
  return `/api/boards/${seg(boardId)}/cells`;
}

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

/** What the rules did with the change: the server runs them in the same request, and the board
 *  is read again when one fired, as after a change on this computer. */
function run_result(reply: unknown) {
  const r = is_obj(reply) ? reply : {};
  return { fired: list(r.fired), notifications: list(r.notifications), errors: list(r.errors) };
}

export const cellCommands: RouteGroup = {
  // The offline replay sends a run of queued edits of one board as `edits`, in one request.
  set_cell: async (args, send) => {
    const path = cells_path(args);
    const edits = Array.isArray(args.edits)
      ? args.edits.filter(is_obj).map((e) => ({
          item_id: e.itemId,
          column_id: e.columnId,
          value: e.value ?? null,
        }))
      : [{ item_id: args.itemId, column_id: args.columnId, value: args.value ?? null }];
    const reply = await send('POST', path, { edits });
    return run_result(reply);
  },
  bulk_set_cell: async (args, send) => {
    const path = cells_path(args);
    const items = Array.isArray(args.itemIds) ? args.itemIds : [];
    for (const slice of slices(items)) {
      await send('POST', path, {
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
