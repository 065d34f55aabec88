// Item updates, kept on the server as the item's comments.

import { server_request } from '../serverRequest';
import { ServerError } from '../serverError';
import { id_of, is_obj, list_of, num, or_default, seg, text } from './args';
import type { RouteGroup } from './route';

export const NO_COMMENT_FILES_TEXT =
  'Attachments on comments are not supported on the server yet. Post the comment without the file, or share it from Files.';

const comments_path = (itemId: unknown) => `/api/items/${seg(itemId)}/comments`;

export const updateCommands: RouteGroup = {
  list_updates: async (args) => {
    const itemId = text(args.itemId);
    return list_of(await server_request('GET', comments_path(itemId)), 'comments')
      .filter(is_obj)
      .map((c) => ({
        id: text(c.id),
        item_id: itemId,
        parent_id: c.parent_id ?? null,
        author: text(c.author),
        body: text(c.body),
        created_at: num(c.created_at),
        files: [],
      }));
  },
  add_update: async (args, send) => {
    if (Array.isArray(args.files) && args.files.length > 0) {
      throw new ServerError(NO_COMMENT_FILES_TEXT, 400);
    }
    return id_of(
      await send('POST', comments_path(args.itemId), {
        body: text(args.body),
        parent_id: or_default(args.parentId, null),
        mentions: Array.isArray(args.mentions) ? args.mentions : [],
      }),
    );
  },
};
