// Item search across the boards the user can see, or within one.

import { server_request } from '../serverRequest';
import { list_of, text } from './args';
import { named_board } from './boardArgs';
import type { RouteGroup } from './route';

export const searchCommands: RouteGroup = {
  search_items: async (args) => {
    const boardId = named_board(args);
    const query =
      'q=' +
      encodeURIComponent(text(args.query)) +
      (boardId === null ? '' : '&board=' + encodeURIComponent(boardId));
    return list_of(await server_request('GET', '/api/search?' + query), 'results');
  },
};
