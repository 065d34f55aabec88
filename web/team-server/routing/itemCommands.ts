// Items: create, change, delete, restore, duplicate, and the loops over many of them.

import { id_of, num, or_default, seg, text, without, type Args } from './args';
import { board_or_last } from './boardArgs';
import type { RouteGroup } from './route';
import { run_pool } from './workers';

const item_path = (id: unknown) => `/api/items/${seg(id)}`;
const ids = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

function item_fields(args: Args) {
  const body = without(args, 'itemId', 'groupId');
  if (args.groupId !== undefined) body.group_id = args.groupId;
  return body;
}

export const itemCommands: RouteGroup = {
  create_item: async (args, send) =>
    id_of(
      await send('POST', `/api/boards/${seg(board_or_last(args) ?? '')}/items`, {
        name: text(args.name, 'New item'),
        group_id: or_default(args.groupId, null),
        parent_id: or_default(args.parentId, null),
      }),
    ),
  update_item: async (args, send) => {
    await send('PATCH', item_path(args.itemId), item_fields(args));
  },
  delete_item: async (args, send) => {
    await send('DELETE', item_path(args.itemId));
  },
  restore_item: async (args, send) => {
    await send('POST', item_path(args.itemId) + '/restore', {});
  },
  duplicate_item: async (args, send) =>
    id_of(await send('POST', item_path(args.itemId) + '/duplicate', {})),
  reorder_items: async (args, send) => {
    const updates = ids(args.updates) as unknown[][];
    await run_pool(updates, ([itemId, groupId, pos]) => {
      const body: Record<string, unknown> = { pos: num(pos) };
      if (groupId !== undefined && groupId !== null && groupId !== '') body.group_id = groupId;
      return send('PATCH', item_path(itemId), body);
    });
  },
  bulk_move_items: async (args, send) => {
    const list = ids(args.itemIds);
    await run_pool(list, (id) => send('PATCH', item_path(id), { group_id: args.groupId }));
    return list.length;
  },
  bulk_delete_items: async (args, send) => {
    const list = ids(args.itemIds);
    await run_pool(list, (id) => send('DELETE', item_path(id)));
    return list.length;
  },
};
