// The team-server requests of a board's documents (one per kind) and of its scrum document. The
// board and scrum modules stand above this floor and know nothing of the team server: the shell
// hands these to them. Failures stay ServerErrors, whose `status` (0: unreachable; 409: stale,
// with the server's copy as `body`) is what the documents' conflict and pending rules read.
import { server_request } from './serverRequest';
import { ServerError } from './serverError';

type Obj = Record<string, unknown>;

const UNREADABLE = 'The team server sent an answer this program cannot read.';

const docPath = (boardId: string, kind: string) =>
  `/api/boards/${encodeURIComponent(boardId)}/docs/${encodeURIComponent(kind)}`;
const scrumPath = (boardId: string) => `/api/scrum/${encodeURIComponent(boardId)}`;

const asObj = (v: unknown): Obj =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {};

function revisionOf(reply: unknown): number {
  const rev = asObj(reply).rev;
  if (typeof rev !== 'number' || !Number.isFinite(rev)) throw new ServerError(UNREADABLE, 200);
  return rev;
}

/** GET a board document: `doc` is null while the server holds none, at revision 0. */
export async function read_board_doc(
  boardId: string,
  kind: string,
): Promise<{ doc: unknown; rev: number }> {
  const reply = asObj(await server_request('GET', docPath(boardId, kind)));
  return { doc: reply.doc ?? null, rev: revisionOf(reply) };
}

/** PUT a board document (sent as JSON text) on the revision it was based on. */
export async function write_board_doc(
  boardId: string,
  kind: string,
  doc: unknown,
  baseRev: number,
): Promise<{ rev: number }> {
  const reply = await server_request('PUT', docPath(boardId, kind), {
    doc: JSON.stringify(doc ?? null),
    base_rev: baseRev,
  });
  return { rev: revisionOf(reply) };
}

export async function read_scrum_doc(boardId: string): Promise<{ rev: unknown; doc: unknown }> {
  const reply = asObj(await server_request('GET', scrumPath(boardId)));
  return { rev: reply.rev, doc: reply.doc ?? null };
}

export async function write_scrum_doc(
  boardId: string,
  body: { rev: number; doc: unknown },
): Promise<{ rev: unknown }> {
  return { rev: asObj(await server_request('PUT', scrumPath(boardId), body)).rev };
}
