// The server's own values for a review: whole reads straight from the team server, never the
// offline copy, a kept raw board or a delta over it, nor a read that was already under way.

import { list_of, seg } from '../routing/args';
import { shape_board_bundle } from '../routing/boardShape';
import { ServerError } from '../serverError';
import { server_request } from '../serverRequest';
import { is_obj, type Obj } from './boardCopies';
import { GONE, type Need, type Read, type ServerValues } from './reviewCheck';

// Statuses that say the record is not there for this person: nothing of it can be overwritten.
const NOT_THERE = new Set([403, 404, 410]);

async function read(path: string): Promise<unknown> {
  try {
    return await server_request('GET', path);
  } catch (e) {
    return e instanceof ServerError && NOT_THERE.has(e.status) ? GONE : null;
  }
}

async function read_board(boardId: string): Promise<Read> {
  const reply = await read(`/api/boards/${seg(boardId)}`);
  if (reply === GONE || reply === null) return reply;
  return is_obj(reply) ? (shape_board_bundle(reply).bundle as unknown as Obj) : null;
}

async function read_programmes(): Promise<Obj[] | null> {
  const reply = await read('/api/programmes');
  if (reply === GONE) return [];
  if (reply === null || (!Array.isArray(reply) && !is_obj(reply))) return null;
  return list_of(reply, 'programmes').filter(is_obj) as Obj[];
}

/** One read of each board and of the programmes that the needs name, all at once. */
export async function read_server_values(needs: readonly Need[]): Promise<ServerValues> {
  const boardIds = new Set<string>();
  let programmes = false;
  for (const n of needs) {
    if (n === null) continue;
    if ('board' in n) boardIds.add(n.board);
    else programmes = true;
  }
  const ids = [...boardIds];
  const [boards, list] = await Promise.all([
    Promise.all(ids.map(read_board)),
    programmes ? read_programmes() : Promise.resolve(undefined),
  ]);
  return {
    boards: new Map(ids.map((id, i) => [id, boards[i]])),
    ...(list === undefined ? {} : { programmes: list }),
  };
}
