// The activity log. The server's history is permanent, so undo is refused.

import { server_request } from '../serverRequest';
import { ServerError } from '../serverError';
import { list_of, num, seg } from './args';
import { board_or_last } from './boardArgs';
import type { RouteGroup } from './route';

export const NO_UNDO_TEXT =
  'Server history is permanent, so it cannot be rewritten. Make the change again to reverse it -- that is recorded too.';

export const activityCommands: RouteGroup = {
  audit_log: async (args) => {
    const limit = Math.min(2000, Math.max(1, Math.trunc(num(args.limit, 400))));
    const boardId = board_or_last(args) ?? '';
    return list_of(
      await server_request('GET', `/api/boards/${seg(boardId)}/activity?limit=${limit}`),
      'rows',
    );
  },
  undo_audit: async () => {
    throw new ServerError(NO_UNDO_TEXT, 400);
  },
};
