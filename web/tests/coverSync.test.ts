// @vitest-environment jsdom
// Board covers shared through the team server: the covers kept on this computer against a fake
// server that remembers what it is sent.
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  coverBackground,
  DEFAULT_COVER,
  getCover,
  localCovers,
  setCover,
  setCoverSender,
  uploadedCovers,
} from '../board/covers';
import {
  COVER_AT_PREFIX,
  type CoverStore,
  in_lanes,
  install_cover_sync,
  MIGRATED_KEY,
  PICTURES_PER_REQUEST,
  pending_covers,
  send_cover,
  sync_covers,
} from '../team-server/covers';
import { pull_prefs } from '../team-server/sync/prefsSync';
import { fresh_session } from '../team-server/routing/tests/fakeServer';
import {
  install_fake_fetch,
  type FakeReply,
  type FakeRequest,
} from '../team-server/tests/fakeFetch';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const notices: [string, string][] = [];

interface Cover {
  value: string;
  updated_at: number;
  image?: string;
}

// A cover server: POST stores (unless `refuse` answers first), GET lists, the image route gives
// the uploaded picture. `offline` makes the POSTs fail as the network does.
// `older` answers as a server from before pictures came several to an answer.
function cover_server(covers: Record<string, Cover> = {}) {
  const state = { offline: false, refuse: null as FakeReply | null, clock: 100, older: false };
  const answer = (req: FakeRequest): FakeReply => {
    const many = /^\/api\/covers\/images\?ids=(.*)$/.exec(req.path);
    if (many && !state.older) {
      const ids = many[1].split(',').map(decodeURIComponent);
      if (ids.length > 10) return { status: 400, body: { error: 'Too many.' } };
      return {
        body: {
          covers: ids.flatMap((id) => (covers[id]?.image ? [{ id, cover: covers[id].image }] : [])),
        },
      };
    }
    if (req.path === '/api/covers' && req.method === 'GET') {
      return {
        body: { covers: Object.entries(covers).map(([id, c]) => ({ id, ...c, image: undefined })) },
      };
    }
    if (req.path === '/api/covers' && req.method === 'POST') {
      if (state.offline) return { fail: 'Failed to fetch' };
      if (state.refuse) return state.refuse;
      const { id, cover } = req.body as { id: string; cover: string };
      const upload = cover.startsWith('data:');
      covers[id] = {
        value: upload ? 'u:' + id : cover,
        updated_at: ++state.clock,
        image: upload ? cover : undefined,
      };
      return { body: { updated_at: state.clock } };
    }
    const image = /^\/api\/covers\/image\?id=(.*)$/.exec(req.path);
    if (image) {
      const data = covers[decodeURIComponent(image[1])]?.image;
      return data ? { body: { cover: data } } : { status: 404, body: { error: 'Not found.' } };
    }
    if (req.path === '/api/me/prefs') return { body: { prefs: {} } };
    return { status: 404, body: { error: 'Not found.' } };
  };
  const calls = install_fake_fetch(answer);
  const sent = (method: string, path: string) =>
    calls.filter((c) => c.method === method && c.path.startsWith(path));
  return { covers, state, calls, sent };
}

// What the browser database holds for the next start.
async function stored_pictures(): Promise<Map<string, unknown>> {
  const db = await new Promise<IDBDatabase>((ok, fail) => {
    const req = indexedDB.open('velora-covers', 1);
    req.onsuccess = () => ok(req.result);
    req.onerror = () => fail(req.error);
  });
  const out = new Map<string, unknown>();
  await new Promise<void>((ok) => {
    const req = db.transaction('img', 'readonly').objectStore('img').openCursor();
    req.onsuccess = () => {
      const cur = req.result;
      if (!cur) return ok();
      out.set(String(cur.key), cur.value);
      cur.continue();
    };
  });
  db.close();
  return out;
}

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 0));
}

beforeEach(() => {
  fresh_session();
  localStorage.setItem(MIGRATED_KEY, '1');
  notices.length = 0;
  install_cover_sync(localCovers, (title, body) => notices.push([title, body]));
  setCoverSender((id) => void send_cover(id));
});

afterEach(() => {
  install_cover_sync(null);
  setCoverSender(null);
  vi.unstubAllGlobals();
});

describe('a cover the server refuses', () => {
  it.each([
    [
      {
        status: 403,
        body: { error: 'Your role on this project lets you view it but not change it.' },
      },
      'Only people who can edit this can change its cover.',
    ],
    [
      { status: 400, body: { error: 'Choose a cover from the catalogue or an image.' } },
      'Choose a cover from the catalogue or an image.',
    ],
    [{ status: 500, body: 'oops' }, 'The server refused this cover.'],
  ])('%j is shown once and the next sync brings the server’s cover back', async (reply, body) => {
    const s = cover_server({ b1: { value: 'c:Ocean', updated_at: 5 } });
    s.state.refuse = reply;
    expect(setCover('b1', 'c:Forest')).toBe(true);
    expect(getCover('b1')).toBe('c:Forest');
    await settle();
    expect(notices).toEqual([['The cover was not saved', body]]);
    expect(getCover('b1')).toBe('c:Ocean');
    expect(pending_covers()).toEqual([]);
  });
});

describe('a cover that could not reach the server', () => {
  it('waits, keeps the local choice over the server’s, and is sent at the next sync', async () => {
    const s = cover_server({ b2: { value: 'c:Old', updated_at: 1 } });
    s.state.offline = true;
    setCover('b2', 'theme');
    await settle();
    expect(pending_covers()).toEqual(['b2']);
    expect(notices).toEqual([]);

    // Still offline for writes: the server's older cover does not overwrite the waiting one.
    await sync_covers();
    expect(getCover('b2')).toBe('theme');
    expect(pending_covers()).toEqual(['b2']);

    // The preference pull syncs covers first: the waiting cover goes out, then the list is read.
    s.state.offline = false;
    s.calls.length = 0;
    await pull_prefs();
    expect(s.calls.map((c) => `${c.method} ${c.path}`)).toEqual([
      'POST /api/covers',
      'GET /api/covers',
      'GET /api/me/prefs',
    ]);
    expect(s.covers.b2.value).toBe('theme');
    expect(pending_covers()).toEqual([]);
    expect(getCover('b2')).toBe('theme');
    expect(localStorage.getItem(COVER_AT_PREFIX + 'b2')).toBe(String(s.covers.b2.updated_at));
  });
});

describe('covers from the server', () => {
  it.each([
    ['c:Forest', 'c:Forest'],
    ['theme', 'theme'],
    ['', ''],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['https://tracker.example/pixel.png', 'c:Mine'],
    ['javascript:alert(1)', 'c:Mine'],
    ['data:image/svg+xml,<svg onload="alert(1)">', 'c:Mine'],
    ['red;background:url(//x)', 'c:Mine'],
  ])('%j is stored as %j', async (value, stored) => {
    cover_server({ b3: { value, updated_at: 7 } });
    localStorage.setItem('velora.cover.b3', 'c:Mine');
    await sync_covers();
    expect(getCover('b3')).toBe(stored);
    const style = JSON.stringify(coverBackground(getCover('b3')));
    if (stored === 'c:Mine') expect(style).not.toContain(value);
  });

  it.each([
    ['png', PNG, true],
    ['svg', 'data:image/svg+xml,<svg onload="alert(1)">', false],
    ['text', 'not a picture', false],
  ])('an upload whose picture is %s is taken: %s', async (board, image, taken) => {
    cover_server({ [board]: { value: 'u:' + board, updated_at: 3, image } });
    localStorage.setItem('velora.cover.' + board, 'c:Mine');
    await sync_covers();
    expect(getCover(board)).toBe(taken ? 'u:' + board : 'c:Mine');
    expect(uploadedCovers().get(board)).toBe(taken ? image : undefined);
  });

  it('downloads a picture only when its cover changed', async () => {
    const s = cover_server({ b5: { value: 'u:b5', updated_at: 3, image: PNG } });
    await sync_covers();
    await sync_covers();
    expect(s.sent('GET', '/api/covers/image')).toHaveLength(1);
    expect(getCover('b5')).toBe('u:b5');

    s.covers.b5 = { value: 'u:b5', updated_at: 4, image: 'data:image/jpeg;base64,/9j/' };
    await sync_covers();
    expect(s.sent('GET', '/api/covers/image')).toHaveLength(2);
    expect(uploadedCovers().get('b5')).toBe('data:image/jpeg;base64,/9j/');
  });

  it.each([
    ['a server that gives several to an answer', false],
    ['an older server that gives one at a time', true],
  ])('pictures from %s are all taken and kept for the next start', async (_, older) => {
    const covers: Record<string, Cover> = {};
    for (let i = 0; i < 12; i++) {
      covers['p' + i] = { value: 'u:p' + i, updated_at: 9, image: `${PNG}${older}${i}` };
    }
    covers.gone = { value: 'u:gone', updated_at: 9 };
    covers.cat = { value: 'c:Ocean', updated_at: 9 };
    const s = cover_server(covers);
    s.state.older = older;
    await sync_covers();

    for (let i = 0; i < 12; i++) expect(getCover('p' + i)).toBe('u:p' + i);
    expect(getCover('cat')).toBe('c:Ocean');
    // A listed picture the server could not give is not taken: its time stays unstored, so the
    // next sync asks again.
    expect(getCover('gone')).toBe(DEFAULT_COVER);
    expect(localStorage.getItem(COVER_AT_PREFIX + 'gone')).toBeNull();
    const batches = s.sent('GET', '/api/covers/images');
    const singles = s.sent('GET', '/api/covers/image?');
    if (older) {
      expect(singles).toHaveLength(13);
    } else {
      expect(singles).toHaveLength(0);
      expect(batches).toHaveLength(3);
      for (const b of batches) {
        expect(b.path.split(',').length).toBeLessThanOrEqual(PICTURES_PER_REQUEST);
      }
    }
    const stored = await stored_pictures();
    for (let i = 0; i < 12; i++) expect(stored.get('p' + i)).toBe(`${PNG}${older}${i}`);

    // Known to be older: the next change goes straight to the one-picture route.
    s.calls.length = 0;
    covers.p0 = { value: 'u:p0', updated_at: 10, image: PNG + 'new' };
    await sync_covers();
    expect(uploadedCovers().get('p0')).toBe(PNG + 'new');
    expect(s.sent('GET', '/api/covers/image').map((c) => c.path.split('?')[0])).toEqual(
      older ? ['/api/covers/image', '/api/covers/image'] : ['/api/covers/images'],
    );
  });

  it('fetches changed pictures while the kept ones are read, and keeps them only after', async () => {
    const s = cover_server({
      changed: { value: 'u:changed', updated_at: 5, image: PNG + 'new' },
      same: { value: 'u:same', updated_at: 4, image: PNG + 'same' },
      lost: { value: 'u:lost', updated_at: 4, image: PNG + 'lost' },
    });
    localStorage.setItem(COVER_AT_PREFIX + 'changed', '4');
    localStorage.setItem(COVER_AT_PREFIX + 'same', '4');
    localStorage.setItem(COVER_AT_PREFIX + 'lost', '4');
    const memory = new Map<string, string>();
    const values = new Map<string, string>();
    const order: string[] = [];
    let read = () => {};
    const store: CoverStore = {
      ready: () => new Promise((ok) => (read = ok)),
      get: (id) => values.get(id) ?? null,
      put: (id, v) => !!values.set(id, v),
      remove: (id) => void values.delete(id),
      boards: () => [...values.keys()],
      image: (id) => memory.get(id),
      keepImages: async (pictures) => {
        order.push('keep ' + [...pictures.keys()].join());
        for (const [id, data] of pictures) memory.set(id, data);
        return new Set(pictures.keys());
      },
      changed: () => order.push('changed'),
    };
    install_cover_sync(store);
    const run = sync_covers();
    await settle();
    expect(s.sent('GET', '/api/covers/images').map((c) => c.path)).toEqual([
      '/api/covers/images?ids=changed',
    ]);
    expect(order).toEqual([]);

    // Read from the database: an older copy of the changed one, the unchanged one; one lost.
    memory.set('changed', PNG + 'old');
    memory.set('same', PNG + 'same');
    read();
    await run;
    expect(order).toEqual(['keep changed', 'keep lost', 'changed']);
    expect(memory.get('changed')).toBe(PNG + 'new');
    expect(s.sent('GET', '/api/covers/images').map((c) => c.path)).toEqual([
      '/api/covers/images?ids=changed',
      '/api/covers/images?ids=lost',
    ]);
    expect([...values]).toEqual([
      ['same', 'u:same'],
      ['changed', 'u:changed'],
      ['lost', 'u:lost'],
    ]);
    expect(localStorage.getItem(COVER_AT_PREFIX + 'changed')).toBe('5');
  });

  it('forgets covers the server does not list, except those still waiting to be sent', async () => {
    const s = cover_server({ kept: { value: 'c:Dunes', updated_at: 2 } });
    localStorage.setItem('velora.cover.gone', 'c:Meadow');
    localStorage.setItem('velora.cover.waiting', 'c:Nebula');
    localStorage.setItem('velora.covers.pending', JSON.stringify(['waiting']));
    s.state.offline = true;
    await sync_covers();
    expect(localStorage.getItem('velora.cover.gone')).toBeNull();
    expect(getCover('waiting')).toBe('c:Nebula');
    expect(getCover('kept')).toBe('c:Dunes');
  });

  it('on first use sends this computer’s covers the server does not have, then takes the list', async () => {
    localStorage.removeItem(MIGRATED_KEY);
    const s = cover_server({ theirs: { value: 'c:Ocean', updated_at: 2 } });
    localStorage.setItem('velora.cover.theirs', 'c:Mine');
    localStorage.setItem('velora.cover.mine', 'c:Dunes');
    await sync_covers();
    expect(s.sent('POST', '/api/covers').map((c) => c.body)).toEqual([
      { id: 'mine', cover: 'c:Dunes' },
    ]);
    expect(s.sent('GET', '/api/covers')).toHaveLength(2);
    expect(localStorage.getItem(MIGRATED_KEY)).toBe('1');
    expect(getCover('theirs')).toBe('c:Ocean');
    expect(getCover('mine')).toBe('c:Dunes');

    // A computer with nothing of its own to send takes the list it read at once.
    localStorage.removeItem(MIGRATED_KEY);
    s.calls.length = 0;
    await sync_covers();
    expect(s.sent('GET', '/api/covers')).toHaveLength(1);
    expect(localStorage.getItem(MIGRATED_KEY)).toBe('1');
    expect(getCover('mine')).toBe('c:Dunes');
  });
});

describe('jobs in lanes', () => {
  it.each([
    [0, 3],
    [1, 3],
    [7, 3],
    [7, 1],
    [2, 5],
  ])('%i jobs in %i lanes run no more than that at once and answer in order', async (n, lanes) => {
    let running = 0;
    let most = 0;
    const jobs = Array.from({ length: n }, (_, i) => async () => {
      most = Math.max(most, ++running);
      await new Promise((r) => setTimeout(r, (n - i) % 3));
      running -= 1;
      return i * 10;
    });
    expect(await in_lanes(jobs, lanes)).toEqual(Array.from({ length: n }, (_, i) => i * 10));
    expect(most).toBe(Math.min(n, lanes));
  });
});
