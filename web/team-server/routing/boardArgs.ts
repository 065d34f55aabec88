// The board a command works on: the one its arguments name, or for some commands the board last
// read.

import { last_server_board } from '../serverRequest';
import type { Args } from './args';

const given = (v: unknown): boolean => v !== null && v !== undefined && v !== '';

/** The board an argument object names (`boardId` or `board_id`); null when it names none. */
export function named_board(args: Args): string | null {
  if (given(args.boardId)) return String(args.boardId);
  if (given(args.board_id)) return String(args.board_id);
  return null;
}

/** The named board, else the board last read. */
export function board_or_last(args: Args): string | null {
  return named_board(args) ?? last_server_board();
}
