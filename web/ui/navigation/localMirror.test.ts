// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { getCover, setCover, uploadedCovers } from '../../board/covers';
import { createLocalMirror, type LocalMirror, type MirrorBackend } from './localMirror';
import { DOCS_CHANGED, DOCS_KEY } from './mirroredData';

// The settings table of a data folder; `failing` refuses every write, as an unreachable host.
function fakeDatabase(rows: Record<string, string> = {}) {
  const db = new Map(Object.entries(rows));
  const saves: string[] = [];
  const state: { failing: boolean; onLoad?: () => void } = { failing: false };
  const backend: MirrorBackend = {
    loadAll: (prefixes) => {
      state.onLoad?.();
      return Promise.resolve(
        Object.fromEntries(
          [...db].filter(([k, v]) => v !== '' && prefixes.some((p) => k.startsWith(p))),
        ),
      );
    },
    load: (key) => Promise.resolve(db.get(key) ?? ''),
    save: (key, value) => {
      if (state.failing) return Promise.reject(new Error('unreachable'));
      saves.push(key);
      db.set(key, value);
      return Promise.resolve(null);
    },
  };
  return { db, saves, state, backend };
}

const doc = (id: string, boardId: string, title = id) => ({
  id,
  boardId,
  title,
  sections: [],
  updatedAt: 1,
});
const localDocs = () => JSON.parse(localStorage.getItem(DOCS_KEY) ?? '[]') as unknown[];
const editDocs = (list: unknown[]) => {
  localStorage.setItem(DOCS_KEY, JSON.stringify(list));
  window.dispatchEvent(new Event(DOCS_CHANGED));
};

let mirrors: LocalMirror[] = [];
async function startPage(backend: MirrorBackend): Promise<LocalMirror> {
  const m = createLocalMirror(backend);
  mirrors.push(m);
  await m.readBack();
  return m;
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  for (const m of mirrors) m.stop();
  mirrors = [];
});

describe('writing through', () => {
  it('sends only the rows a change touched, one per board, and an emptied board as none', async () => {
    const { db, saves, backend } = fakeDatabase();
    editDocs([doc('d1', 'b1'), doc('d2', 'b2')]);
    const page = await startPage(backend);
    expect(JSON.parse(db.get('velora.docs.v1.b1') ?? '')).toEqual([doc('d1', 'b1')]);
    expect(JSON.parse(db.get('velora.docs.v1.b2') ?? '')).toEqual([doc('d2', 'b2')]);

    saves.length = 0;
    editDocs([doc('d1', 'b1', 'Scope'), doc('d2', 'b2')]);
    await page.settled();
    expect(saves).toEqual(['velora.docs.v1.b1']);
    expect(JSON.parse(db.get('velora.docs.v1.b1') ?? '')[0].title).toBe('Scope');

    editDocs([doc('d1', 'b1', 'Scope')]);
    await page.settled();
    expect(db.get('velora.docs.v1.b2')).toBe('[]');
  });

  it('sends project details, cover choices and branding as they change', async () => {
    const { db, backend } = fakeDatabase();
    const page = await startPage(backend);
    localStorage.setItem('velora.proj-meta', JSON.stringify({ b1: { description: 'Depot' } }));
    window.dispatchEvent(new Event('velora:proj-meta-changed'));
    setCover('b1', '');
    localStorage.setItem('velora.report.branding', '{"company":"Rack Co"}');
    window.dispatchEvent(new Event('velora:branding-changed'));
    await page.settled();
    expect(db.get('velora.proj-meta.b1')).toBe('{"description":"Depot"}');
    expect(db.get('velora.cover.b1')).toBe('""'); // "no cover" is a choice, not a missing row
    expect(db.get('velora.report.branding')).toBe('{"company":"Rack Co"}');
  });
});

describe('reading back', () => {
  it('fills an empty browser from the database, each row under the board its key names', async () => {
    // A restored project has a new id: its rows were renamed, the entries inside were not.
    const { backend } = fakeDatabase({
      'velora.docs.v1.new': JSON.stringify([doc('d1', 'old')]),
      'velora.reports.v1.new': JSON.stringify([{ id: 'r1', boardId: 'old', title: 'Week 1' }]),
      'velora.proj-meta.new': '{"color":"#123456"}',
      'velora.cover.new': '"c:Forest"',
      'velora.report.branding': '{"footer":"Private"}',
    });
    const told: string[] = [];
    const on = (e: Event) => told.push(e.type);
    window.addEventListener(DOCS_CHANGED, on);
    await startPage(backend);
    window.removeEventListener(DOCS_CHANGED, on);

    expect(localDocs()).toEqual([doc('d1', 'new')]);
    expect(told).toEqual([DOCS_CHANGED]);
    expect(JSON.parse(localStorage.getItem('velora.reports.v1') ?? '')).toEqual([
      { id: 'r1', boardId: 'new', title: 'Week 1' },
    ]);
    expect(JSON.parse(localStorage.getItem('velora.proj-meta') ?? '')).toEqual({
      new: { color: '#123456' },
    });
    expect(getCover('new')).toBe('c:Forest');
    expect(localStorage.getItem('velora.report.branding')).toBe('{"footer":"Private"}');
  });

  it('gives an entry a new id when another board already uses it', async () => {
    // An archive imported into the same data folder brings copies of the original's documents.
    editDocs([doc('d1', 'orig')]);
    const { backend } = fakeDatabase({
      'velora.docs.v1.orig': JSON.stringify([doc('d1', 'orig')]),
      'velora.docs.v1.copy': JSON.stringify([doc('d1', 'orig')]),
    });
    await startPage(backend);
    expect(localDocs()).toEqual([doc('d1', 'orig'), { ...doc('d1', 'copy'), id: 'd1-copy' }]);
  });

  // The newer copy wins: the database's, unless this page's own last change never reached it.
  it.each([
    ['only the database holds it', undefined, 'db', false, 'db', 'db'],
    ['only this browser holds it', 'local', undefined, false, 'local', 'local'],
    ['both, the database changed since (another browser)', 'local', 'db', false, 'db', 'db'],
    ['both, this browser’s last change was not sent', 'local', 'db', true, 'local', 'local'],
  ])('%s', async (_, local, stored, pending, wantLocal, wantStored) => {
    if (local) editDocs([doc('d1', 'b1', local)]);
    if (pending) localStorage.setItem('velora.mirror.pending', '["velora.docs.v1.b1"]');
    const { db, backend } = fakeDatabase(
      stored ? { 'velora.docs.v1.b1': JSON.stringify([doc('d1', 'b1', stored)]) } : {},
    );
    await startPage(backend);
    expect(localDocs()).toEqual([doc('d1', 'b1', wantLocal)]);
    expect(JSON.parse(db.get('velora.docs.v1.b1') ?? '')).toEqual([doc('d1', 'b1', wantStored)]);
    expect(localStorage.getItem('velora.mirror.pending') ?? '').not.toContain('velora.docs.v1.b1');
  });

  it('keeps a change the database refused, and sends it at the next start', async () => {
    const { db, state, backend } = fakeDatabase();
    editDocs([doc('d1', 'b1', 'first')]);
    const page = await startPage(backend);
    state.failing = true;
    editDocs([doc('d1', 'b1', 'second')]);
    await page.settled();
    expect(JSON.parse(db.get('velora.docs.v1.b1') ?? '')[0].title).toBe('first');
    page.stop();

    state.failing = false;
    await startPage(backend);
    expect(localDocs()).toEqual([doc('d1', 'b1', 'second')]);
    expect(JSON.parse(db.get('velora.docs.v1.b1') ?? '')[0].title).toBe('second');
  });

  it('keeps a change made since the last exchange, announced or not', async () => {
    const { db, state, backend } = fakeDatabase({
      'velora.docs.v1.b1': JSON.stringify([doc('d1', 'b1', 'stored')]),
      'velora.report.branding': '{"company":"Stored"}',
    });
    const page = await startPage(backend);
    // A write that told no one, then one made while the rows are on their way.
    localStorage.setItem('velora.report.branding', '{"company":"Written"}');
    state.onLoad = () => localStorage.setItem(DOCS_KEY, JSON.stringify([doc('d1', 'b1', 'typed')]));
    await page.readBack();
    expect(localDocs()).toEqual([doc('d1', 'b1', 'typed')]);
    expect(JSON.parse(db.get('velora.docs.v1.b1') ?? '')[0].title).toBe('typed');
    expect(db.get('velora.report.branding')).toBe('{"company":"Written"}');
  });

  it('fetches an uploaded cover picture the browser lacks, and only that one', async () => {
    const picture = 'data:image/jpeg;base64,AAAA';
    const { backend } = fakeDatabase({
      // Restored under a new id: the choice still names the picture by the old one.
      'velora.cover.up': '"u:old"',
      'velora.cover-img.up': picture,
      'velora.cover-img.unnamed': 'data:image/jpeg;base64,BBBB',
    });
    await startPage(backend);
    expect(getCover('up')).toBe('u:up');
    expect(uploadedCovers().get('up')).toBe(picture);
    expect(uploadedCovers().has('unnamed')).toBe(false);
  });
});
