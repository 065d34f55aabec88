// Board covers shared through the team server: every cover the user sets is sent; one that
// could not reach the server waits in a pending list; the sync (run before every preference
// pull) sends what waits and brings this computer's covers in line with the server's. A value
// from the server that covers do not allow is never stored, so it never reaches a style.
import { local_get, local_remove, local_set, read_json } from './localKeys';
import { server_base } from './serverAddress';
import { ServerError } from './serverError';
import { server_request } from './serverRequest';
import { session_token } from './serverUser';

/** The covers kept on this computer, as the board layer gives them. */
export interface CoverStore {
  /** Resolves once the uploaded pictures are in memory. */
  ready(): Promise<void>;
  /** The stored value, null when none is stored. */
  get(boardId: string): string | null;
  /** Stores without sending or redrawing; false when covers do not allow it or storage refuses. */
  put(boardId: string, value: string): boolean;
  remove(boardId: string): void;
  /** Boards with a stored cover. */
  boards(): string[];
  image(boardId: string): string | undefined;
  /** Keeps an uploaded picture quietly; false when it is not a picture covers draw. */
  keepImage(boardId: string, data: string): Promise<boolean>;
  /** Tells every cover on the page to redraw. */
  changed(): void;
}

export type CoverNotice = (title: string, body: string) => void;

export const PENDING_KEY = 'velora.covers.pending';
export const MIGRATED_KEY = 'velora.covers.migrated';
export const COVER_AT_PREFIX = 'velora.cover-at.';
export const REFUSED_TITLE = 'The cover was not saved';
export const REFUSED_403 = 'Only people who can edit this can change its cover.';
export const REFUSED_OTHER = 'The server refused this cover.';

let store: CoverStore | null = null;
let tell: CoverNotice = () => {};
let syncing: Promise<void> | null = null;

/** Connects the sync to the covers kept here and to the page's notices; null disconnects. */
export function install_cover_sync(
  covers: CoverStore | null,
  notice: CoverNotice = () => {},
): void {
  store = covers;
  tell = notice;
}

function signed_in(): boolean {
  return server_base() !== '' && !!session_token();
}

type Answer = { status: number; body: unknown };

// null: the request never got an answer (network failure). A refusal is an answer: its status
// and body decide what the user is told.
async function request(path: string, body?: unknown): Promise<Answer | null> {
  if (!signed_in()) return null;
  try {
    const reply = await server_request(body === undefined ? 'GET' : 'POST', path, body);
    return { status: 200, body: reply };
  } catch (e) {
    return e instanceof ServerError && e.status !== 0 ? { status: e.status, body: e.body } : null;
  }
}

function pending(): Set<string> {
  const list = read_json<unknown>(PENDING_KEY);
  return new Set(Array.isArray(list) ? list.filter((v): v is string => typeof v === 'string') : []);
}

function mark_pending(boardId: string, waiting: boolean): void {
  const now = pending();
  if (now.has(boardId) === waiting) return;
  if (waiting) now.add(boardId);
  else now.delete(boardId);
  if (now.size === 0) local_remove(PENDING_KEY);
  else local_set(PENDING_KEY, JSON.stringify([...now]));
}

/** The boards whose cover still has to reach the server. */
export function pending_covers(): string[] {
  return [...pending()];
}

/**
 * Sends the board's stored cover (an upload as its picture). Quiet sends, the sync's own, show
 * no refusal; a loud one that is refused shows it and lets the sync bring the server's back.
 */
export async function send_cover(boardId: string, quiet = false): Promise<void> {
  if (!store || !signed_in()) return;
  const value = store.get(boardId);
  const cover = value?.startsWith('u:') ? store.image(value.slice(2)) : value;
  if (cover === undefined || cover === null) {
    // Nothing left to send: waiting for it would hold the server's cover off for good.
    mark_pending(boardId, false);
    return;
  }
  const answer = await request('/api/covers', { id: boardId, cover });
  if (!answer) {
    mark_pending(boardId, true);
    return;
  }
  mark_pending(boardId, false);
  if (answer.status >= 200 && answer.status < 300) {
    const at = (answer.body as { updated_at?: unknown } | null)?.updated_at;
    if (typeof at === 'number') local_set(COVER_AT_PREFIX + boardId, String(at));
    return;
  }
  if (quiet) return;
  const error = (answer.body as { error?: unknown } | null)?.error;
  tell(
    REFUSED_TITLE,
    answer.status === 403
      ? REFUSED_403
      : typeof error === 'string' && error !== ''
        ? error
        : REFUSED_OTHER,
  );
  void sync_covers();
}

interface ServerCover {
  id: string;
  value: string;
  updated_at: number;
}

function server_covers(body: unknown): ServerCover[] | null {
  const list = (body as { covers?: unknown } | null)?.covers;
  if (!Array.isArray(list)) return null;
  return list.filter(
    (c): c is ServerCover =>
      !!c &&
      typeof c === 'object' &&
      typeof c.id === 'string' &&
      typeof c.value === 'string' &&
      typeof c.updated_at === 'number',
  );
}

// Takes one server cover; answers whether anything on this computer changed.
async function take(covers: CoverStore, c: ServerCover): Promise<boolean> {
  const upload = c.value.startsWith('u:');
  const value = upload ? 'u:' + c.id : c.value;
  const at = String(c.updated_at);
  let changed = false;
  if (upload && (local_get(COVER_AT_PREFIX + c.id) !== at || covers.image(c.id) === undefined)) {
    const answer = await request('/api/covers/image?id=' + encodeURIComponent(c.id));
    const data = (answer?.body as { cover?: unknown } | null)?.cover;
    if (!answer || answer.status !== 200 || typeof data !== 'string') return false;
    if (data !== covers.image(c.id)) {
      if (!(await covers.keepImage(c.id, data))) return false;
      changed = true;
    }
  }
  if (covers.get(c.id) !== value) {
    // A value covers do not allow is refused here, so it never reaches a style.
    if (!covers.put(c.id, value)) return changed;
    changed = true;
  }
  local_set(COVER_AT_PREFIX + c.id, at);
  return changed;
}

// One pass; true when another has to follow at once (the first pass on this computer).
async function sync_once(covers: CoverStore): Promise<boolean> {
  await covers.ready();
  await Promise.all([...pending()].map((id) => send_cover(id, true)));
  const answer = await request('/api/covers');
  if (!answer || answer.status !== 200) return false;
  const list = server_covers(answer.body);
  if (!list) return false;
  const listed = new Set(list.map((c) => c.id));
  if (local_get(MIGRATED_KEY) !== '1') {
    // What this computer chose before covers were shared becomes the team's, where the team
    // has none yet.
    const mine = covers.boards().filter((id) => !listed.has(id));
    await Promise.all(mine.map((id) => send_cover(id, true)));
    return local_set(MIGRATED_KEY, '1');
  }
  const waiting = pending();
  // Taken side by side, so the pictures download together.
  const taken = await Promise.all(
    list.filter((c) => !waiting.has(c.id)).map((c) => take(covers, c)),
  );
  let changed = taken.includes(true);
  for (const id of covers.boards()) {
    if (listed.has(id) || waiting.has(id)) continue;
    covers.remove(id);
    local_remove(COVER_AT_PREFIX + id);
    changed = true;
  }
  if (changed) covers.changed();
  return false;
}

/** Sends what waits and takes the server's covers; one run at a time, shared by callers. */
export function sync_covers(): Promise<void> {
  const covers = store;
  if (!covers || !signed_in()) return Promise.resolve();
  const run = async () => {
    try {
      while (await sync_once(covers));
    } catch {
      // the next sync tries again
    }
  };
  syncing ??= run().finally(() => {
    syncing = null;
  });
  return syncing;
}
