// Boards: the list, the board read, creating (plain or from a built-in template), renaming,
// deleting, archiving and the deleted boards.

import { server_request, set_last_server_board } from '../serverRequest';
import { is_obj, list_of, seg, text, type Args, type Obj } from './args';
import { named_board } from './boardArgs';
import { with_recipe } from './answerRecipes';
import { fetch_board, list_server_automations } from './boardFetch';
import {
  shape_automation,
  shape_board_bundle,
  shape_board_record,
  type ShapedBoard,
} from './boardShape';
import { record_board_access } from './boardState';
import type { RouteGroup } from './route';
import { create_server_board, current_workspace, ensure_workspace } from './workspace';

const board_path = (args: Args) => `/api/boards/${seg(named_board(args) ?? '')}`;

function shape_listed_board(b: Obj, now: number): Obj {
  return {
    ...shape_board_record(b, now),
    workspace_id: text(b.workspace_id),
    visibility: text(b.visibility, 'workspace'),
    your_role: text(b.your_role),
    is_mine: Boolean(b.is_mine),
    version: b.version === undefined ? null : b.version,
  };
}

/** The current workspace's boards; all of them when none is chosen or it holds none. */
export function narrow_to_workspace(boards: Obj[], workspace: string): Obj[] {
  if (workspace === '') return boards;
  const mine = boards.filter((b) => b.workspace_id === workspace);
  return mine.length === 0 && boards.length > 0 ? boards : mine;
}

function shaped_board(server: Obj, rules: Obj[], boardId: string, now: number): ShapedBoard {
  const shaped = shape_board_bundle(server, now);
  shaped.bundle.automations = rules.map((r) => shape_automation(r, boardId));
  return shaped;
}

// Made apart from `get_board` so that the recipe holds the read's `again` and not its board.
const board_recipe = (again: () => Obj, rules: Obj[], boardId: string, now: number) => () =>
  shaped_board(again(), rules, boardId, now).bundle;

export async function get_board(args: Args): Promise<unknown> {
  const boardId = named_board(args) ?? '';
  const [read, rules] = await Promise.all([
    fetch_board(boardId, args.full !== true),
    list_server_automations(boardId).catch(() => []),
  ]);
  set_last_server_board(boardId);
  const now = Date.now();
  const shaped = shaped_board(read.board, rules, boardId, now);
  record_board_access(shaped.role, shaped.visibility);
  // The read's board is never changed in place, so shaping it again gives the same board.
  return with_recipe(shaped.bundle, board_recipe(read.again, rules, boardId, now));
}

function template_key(template: unknown): string {
  if (typeof template === 'string' && template !== '') return template;
  if (is_obj(template) && typeof template.key === 'string' && template.key !== '') {
    return template.key;
  }
  return 'waterfall';
}

const trimmed = (v: unknown, fallback: string) => text(v).trim() || fallback;

export const boardCommands: RouteGroup = {
  list_boards: async (args) => {
    const now = Date.now();
    const boards = list_of(await server_request('GET', '/api/boards'), 'boards')
      .filter(is_obj)
      .map((b) => shape_listed_board(b, now));
    return args.all === true ? boards : narrow_to_workspace(boards, current_workspace());
  },
  get_board,
  create_board: async (args, send) => {
    const space = await ensure_workspace();
    return create_server_board(
      text(space.id),
      trimmed(args.name, 'New board'),
      args.scaffold !== false,
      args.icon as string | undefined,
      args.visibility as string | undefined,
      send,
      { description: text(args.description), color: text(args.color) },
    );
  },
  create_from_template: async (args, send) => {
    const space = await ensure_workspace();
    const id = await create_server_board(
      text(space.id),
      trimmed(args.name, 'New project'),
      true,
      undefined,
      undefined,
      send,
    );
    const key = template_key(args.template);
    if (key !== 'waterfall') {
      try {
        await send('POST', `/api/boards/${seg(id)}/apply-template`, {
          template_id: 'builtin:' + key,
          replace: true,
        });
      } catch (e) {
        await send('DELETE', `/api/boards/${seg(id)}`).catch(() => {});
        throw e;
      }
    }
    return id;
  },
  rename_board: async (args, send) => {
    await send('PATCH', board_path(args), { name: text(args.name) });
  },
  delete_board: async (args, send) => {
    await send('DELETE', board_path(args));
  },
  archive_board: async (args, send) => {
    await send('POST', board_path(args) + '/archive', { archived: true });
  },
  restore_board: async (args, send) => {
    await send('POST', board_path(args) + '/archive', { archived: false });
  },
  list_deleted_boards: async () =>
    list_of(await server_request('GET', '/api/boards-deleted'), 'boards'),
  restore_deleted_board: async (args, send) => {
    await send('POST', board_path(args) + '/restore', {});
  },
};
