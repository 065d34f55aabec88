// Mirrors each board's scrum document to the team server as a whole document with a revision.
// Local changes are also kept as a queue of operation records per board in local storage: when
// a push is refused as stale, the queue is replayed over the server's newer document, so both
// users' edits survive, and a queue left by a closed page is pushed on the next start.
import {
  fireScrumEvent,
  normaliseScrumDocument,
  readBoardMap,
  readScrumDocument,
  setScrumSaveHook,
  storeScrumDocument,
  writeBoardEntry,
  SCRUM_CHANGED,
  SCRUM_KEY,
} from './document';
import { applyScrumOp, setScrumOpHook, type ScrumOp } from './operations';

export const REV_KEY = 'velora.scrum.rev.v1';
export const DIRTY_KEY = 'velora.scrum.dirty.v1';
export const COUNTER_KEY = 'velora.scrum.counters.v1';
export const QUEUE_KEY = 'velora.scrum.queue.v1';
/** Per-user keys: a different user signing in on this machine must not inherit them, or the
 * earlier user's queued edits would be replayed and pushed under the new user's name. */
export const SCRUM_USER_KEYS = [SCRUM_KEY, QUEUE_KEY];
export const SCRUM_CONFLICT = 'velora:scrum-conflict';
export const SERVER_CHANGED = 'velora:server-changed';
export const PUSH_DELAY_MS = 900;
export const POLL_MS = 20_000;

/** The team-server requests the sync needs; the shell hands in the team-server client's. */
export interface ScrumServer {
  signedIn(): boolean;
  /** GET /api/scrum/{boardId}: `doc` is null when the server holds none. */
  get(boardId: string): Promise<{ rev: unknown; doc: unknown }>;
  /** PUT /api/scrum/{boardId}. Rejects with a `ScrumRefusal`-shaped error. */
  put(boardId: string, body: { rev: number; doc: unknown }): Promise<{ rev: unknown }>;
}

export interface ScrumRefusal {
  status: number;
  body?: unknown;
}

export interface QueuedOp {
  seq: number;
  op: ScrumOp;
}

const offline: ScrumServer = {
  signedIn: () => false,
  get: () => Promise.reject(new Error('No team server')),
  put: () => Promise.reject(new Error('No team server')),
};
let server: ScrumServer = offline;

export function setScrumServer(s: ScrumServer | null): void {
  server = s ?? offline;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export const knownRev = (boardId: string) => num(readBoardMap(REV_KEY)[boardId]);
export const isDirty = (boardId: string) => readBoardMap(DIRTY_KEY)[boardId] === true;
const setRev = (boardId: string, rev: number) => writeBoardEntry(REV_KEY, boardId, rev);
const setDirty = (boardId: string, dirty: boolean) => writeBoardEntry(DIRTY_KEY, boardId, dirty);

export function queueOf(boardId: string): QueuedOp[] {
  const q = readBoardMap(QUEUE_KEY)[boardId];
  if (!Array.isArray(q)) return [];
  return q.filter(
    (e): e is QueuedOp =>
      typeof e === 'object' && e !== null && typeof e.seq === 'number' && typeof e.op === 'object',
  );
}

const setQueue = (boardId: string, q: QueuedOp[]) =>
  writeBoardEntry(QUEUE_KEY, boardId, q.length ? q : undefined);

const timers = new Map<string, ReturnType<typeof setTimeout>>();

export function scheduleScrumPush(boardId: string): void {
  clearTimeout(timers.get(boardId));
  timers.set(
    boardId,
    setTimeout(() => {
      timers.delete(boardId);
      void pushScrumDocument(boardId);
    }, PUSH_DELAY_MS),
  );
}

export function queueScrumOperation(boardId: string, op: ScrumOp): void {
  if (!boardId || !server.signedIn()) return;
  const seq = num(readBoardMap(COUNTER_KEY)[boardId]) + 1;
  writeBoardEntry(COUNTER_KEY, boardId, seq);
  setQueue(boardId, [...queueOf(boardId), { seq, op }]);
  setDirty(boardId, true);
  scheduleScrumPush(boardId);
}

function refusalOf(err: unknown): { doc: unknown; rev: number; by: string } | null {
  const e = err as ScrumRefusal | null;
  if (!e || e.status !== 409) return null;
  let body = e.body;
  if (typeof body === 'string') {
    try {
      body = JSON.parse(body);
    } catch {
      return null;
    }
  }
  if (typeof body !== 'object' || body === null || !('doc' in body)) return null;
  const b = body as { doc: unknown; rev?: unknown; updated_by?: unknown };
  let doc = b.doc;
  if (typeof doc === 'string') {
    try {
      doc = JSON.parse(doc);
    } catch {
      return null;
    }
  }
  return { doc, rev: num(b.rev), by: typeof b.updated_by === 'string' ? b.updated_by : '' };
}

// One push per board at a time; a push asked for meanwhile runs once the current one ends,
// so two pushes never race each other with the same base revision.
const inFlight = new Map<string, Promise<void>>();
const again = new Set<string>();

export function pushScrumDocument(boardId: string): Promise<void> {
  if (!server.signedIn()) return Promise.resolve();
  const running = inFlight.get(boardId);
  if (running) {
    again.add(boardId);
    return running;
  }
  const run = pushOnce(boardId).finally(() => {
    inFlight.delete(boardId);
    if (again.delete(boardId)) void pushScrumDocument(boardId);
  });
  inFlight.set(boardId, run);
  return run;
}

async function pushOnce(boardId: string): Promise<void> {
  const sent = queueOf(boardId);
  const top = sent.reduce((m, e) => Math.max(m, e.seq), 0);
  try {
    const answer = await server.put(boardId, {
      rev: knownRev(boardId),
      doc: readScrumDocument(boardId),
    });
    if (typeof answer?.rev === 'number') setRev(boardId, answer.rev);
    const left = queueOf(boardId).filter((e) => e.seq > top);
    setQueue(boardId, left);
    setDirty(boardId, left.length > 0);
  } catch (err) {
    const refusal = refusalOf(err);
    if (!refusal) return; // stays dirty with its queue: the next push or pull retries
    storeScrumDocument(boardId, normaliseScrumDocument(refusal.doc));
    setRev(boardId, refusal.rev);
    const queue = queueOf(boardId);
    if (queue.length === 0) {
      setDirty(boardId, false);
      fireScrumEvent(SCRUM_CONFLICT, { boardId, by_name: refusal.by });
      fireScrumEvent(SCRUM_CHANGED);
      return;
    }
    const doc = readScrumDocument(boardId);
    for (const { op } of queue) {
      try {
        applyScrumOp(doc, op);
      } catch {
        // an operation that no longer fits the newer document is dropped from the replay
      }
    }
    storeScrumDocument(boardId, doc);
    fireScrumEvent(SCRUM_CHANGED);
    // The queue is kept until a push is accepted: should this one be refused as well, the
    // same edits are replayed over the next newer document instead of being lost.
    again.add(boardId);
  }
}

export async function pullScrumDocument(boardId: string): Promise<void> {
  if (!server.signedIn()) return;
  let answer: { rev: unknown; doc: unknown };
  try {
    answer = await server.get(boardId);
  } catch {
    return;
  }
  if (answer?.doc === null || answer?.doc === undefined) {
    const local = readScrumDocument(boardId);
    if ((Object.keys(local.stories).length > 0 || local.sprints.length > 0) && !isDirty(boardId)) {
      setRev(boardId, 0);
      setDirty(boardId, true);
      scheduleScrumPush(boardId);
    }
    return;
  }
  if (isDirty(boardId)) return;
  const rev = num(answer.rev);
  if (rev <= knownRev(boardId)) return;
  setRev(boardId, rev);
  storeScrumDocument(boardId, normaliseScrumDocument(answer.doc));
  fireScrumEvent(SCRUM_CHANGED);
}

/** Keeps one board's document in step with the server while its view shows; returns the stop. */
export function watchScrumDocument(boardId: string): () => void {
  const pull = () => void pullScrumDocument(boardId);
  pull();
  globalThis.window?.addEventListener(SERVER_CHANGED, pull);
  const poll = setInterval(() => {
    if (globalThis.document?.visibilityState !== 'hidden') pull();
  }, POLL_MS);
  return () => {
    globalThis.window?.removeEventListener(SERVER_CHANGED, pull);
    clearInterval(poll);
  };
}

/** Installs the hooks and pushes every board left with unsent changes by an earlier session. */
export function startScrumSync(): void {
  setScrumSaveHook((boardId) => {
    if (!boardId || !server.signedIn()) return;
    setDirty(boardId, true);
    scheduleScrumPush(boardId);
  });
  setScrumOpHook(queueScrumOperation);
  for (const [boardId, dirty] of Object.entries(readBoardMap(DIRTY_KEY))) {
    if (dirty === true) void pushScrumDocument(boardId);
  }
}
