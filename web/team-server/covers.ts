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
  /** Keeps uploaded pictures quietly, by board; answers those kept (pictures covers draw). */
  keepImages(pictures: ReadonlyMap<string, string>): Promise<Set<string>>;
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
  singlesAt = null;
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

// Pictures asked for in one request, and requests in flight at once: a few large answers side by
// side, short of the browser's own limit per server.
export const PICTURES_PER_REQUEST = 5;
export const PICTURE_LANES = 4;

// The server that showed it answers pictures only one at a time (one from before the batches).
let singlesAt: string | null = null;

/** Runs the jobs with at most `lanes` of them running at once; answers in the jobs' order. */
export async function in_lanes<T>(jobs: (() => Promise<T>)[], lanes: number): Promise<T[]> {
  const out: T[] = new Array<T>(jobs.length);
  let next = 0;
  const lane = async () => {
    while (next < jobs.length) {
      const i = next++;
      out[i] = await jobs[i]();
    }
  };
  await Promise.all(Array.from({ length: Math.min(lanes, jobs.length) }, lane));
  return out;
}

async function one_picture(id: string): Promise<[string, string][]> {
  const answer = await request('/api/covers/image?id=' + encodeURIComponent(id));
  const data = (answer?.body as { cover?: unknown } | null)?.cover;
  return answer?.status === 200 && typeof data === 'string' ? [[id, data]] : [];
}

// One group's pictures in one answer; from a server that knows no such route, one by one (the
// group's lane stays one request wide).
async function some_pictures(ids: string[]): Promise<[string, string][]> {
  if (singlesAt !== server_base()) {
    const answer = await request(
      '/api/covers/images?ids=' + ids.map((id) => encodeURIComponent(id)).join(','),
    );
    if (answer?.status === 200) {
      const list = (answer.body as { covers?: unknown } | null)?.covers;
      if (!Array.isArray(list)) return [];
      const asked = new Set(ids);
      return list.flatMap((p: unknown): [string, string][] => {
        const { id, cover } = (p ?? {}) as { id?: unknown; cover?: unknown };
        return typeof id === 'string' && asked.has(id) && typeof cover === 'string'
          ? [[id, cover]]
          : [];
      });
    }
    if (answer?.status !== 404 && answer?.status !== 405) return [];
    singlesAt = server_base();
  }
  return (
    await in_lanes(
      ids.map((id) => () => one_picture(id)),
      1,
    )
  ).flat();
}

// The boards' pictures in groups, a few groups at a time; each group is handed on as it comes.
async function download(
  ids: string[],
  each: (got: Map<string, string>) => Promise<void>,
): Promise<void> {
  const size = singlesAt === server_base() ? 1 : PICTURES_PER_REQUEST;
  const groups: string[][] = [];
  for (let i = 0; i < ids.length; i += size) groups.push(ids.slice(i, i + size));
  await in_lanes(
    groups.map((g) => async () => each(new Map(await some_pictures(g)))),
    PICTURE_LANES,
  );
}

// Takes the server's covers; answers whether anything on this computer changed. `reading`
// settles once the pictures kept here are in memory: pictures whose cover changed are fetched
// meanwhile, those only missing from memory once it settles. A cover's time is stored only
// once its picture is, so a start cut short asks for the picture again.
async function take_all(
  covers: CoverStore,
  list: ServerCover[],
  reading: Promise<void>,
): Promise<boolean> {
  let changed = false;
  const store_value = (c: ServerCover) => {
    const value = c.value.startsWith('u:') ? 'u:' + c.id : c.value;
    if (covers.get(c.id) !== value) {
      // A value covers do not allow is refused here, so it never reaches a style.
      if (!covers.put(c.id, value)) return;
      changed = true;
    }
    local_set(COVER_AT_PREFIX + c.id, String(c.updated_at));
  };
  const byId = new Map(list.map((c) => [c.id, c]));
  const keep = async (got: Map<string, string>) => {
    await reading;
    const fresh = new Map([...got].filter(([id, data]) => data !== covers.image(id)));
    const kept = fresh.size ? await covers.keepImages(fresh) : new Set<string>();
    if (kept.size) changed = true;
    for (const [id] of got) {
      const c = byId.get(id);
      if (c && (!fresh.has(id) || kept.has(id))) store_value(c);
    }
  };
  const uploads = list.filter((c) => c.value.startsWith('u:'));
  const stale = uploads.filter((c) => local_get(COVER_AT_PREFIX + c.id) !== String(c.updated_at));
  const fetching = download(
    stale.map((c) => c.id),
    keep,
  );
  for (const c of list) if (!c.value.startsWith('u:')) store_value(c);
  await reading;
  const staleIds = new Set(stale.map((c) => c.id));
  const current = uploads.filter((c) => !staleIds.has(c.id));
  for (const c of current) if (covers.image(c.id) !== undefined) store_value(c);
  await Promise.all([
    fetching,
    download(
      current.filter((c) => covers.image(c.id) === undefined).map((c) => c.id),
      keep,
    ),
  ]);
  return changed;
}

// One pass; true when another has to follow at once (the first pass on this computer).
async function sync_once(covers: CoverStore): Promise<boolean> {
  const reading = covers.ready();
  let answer: Answer | null;
  if (pending().size === 0) {
    // Nothing to send first: the list is asked for while the pictures kept here are read.
    answer = await request('/api/covers');
  } else {
    await reading;
    await Promise.all([...pending()].map((id) => send_cover(id, true)));
    answer = await request('/api/covers');
  }
  if (!answer || answer.status !== 200) return false;
  const list = server_covers(answer.body);
  if (!list) return false;
  const listed = new Set(list.map((c) => c.id));
  if (local_get(MIGRATED_KEY) !== '1') {
    // What this computer chose before covers were shared becomes the team's, where the team
    // has none yet.
    await reading;
    const mine = covers.boards().filter((id) => !listed.has(id));
    await Promise.all(mine.map((id) => send_cover(id, true)));
    if (!local_set(MIGRATED_KEY, '1')) return false;
    // Only what was sent makes the list just read out of date.
    if (mine.length > 0) return true;
  }
  const waiting = pending();
  let changed = await take_all(
    covers,
    list.filter((c) => !waiting.has(c.id)),
    reading,
  );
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
