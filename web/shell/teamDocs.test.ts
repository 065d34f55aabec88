// @vitest-environment jsdom
// Board documents and the scrum document through the team-server client, against a recording
// server that keeps one document per path and refuses a stale revision as the team server does.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BUSY_DOC,
  getBoardDoc,
  loadBoardDoc,
  resetBoardDocs,
  updateBoardDoc,
} from '../board/boardDocs';
import {
  defaultStory,
  emptyScrumDocument,
  readScrumDocument,
  SCRUM_CHANGED,
} from '../scrum/document';
import { updateScrumDocument, type ScrumOp } from '../scrum/operations';
import {
  DIRTY_KEY,
  isDirty,
  knownRev,
  pushScrumDocument,
  queueOf,
  REV_KEY,
  SCRUM_CONFLICT,
  startScrumSync,
} from '../scrum/sync';
import { fake_server, fresh_session, type Sent } from '../team-server/routing/tests/fakeServer';
import { install_team_docs } from './teamDocs';

const DOC = '/api/boards/b%201/docs/tracking';
const SCRUM = '/api/scrum/b%201';
const STALE = 'Someone else changed this first. Your change was not saved.';

interface Held {
  doc: unknown;
  rev: number;
  by: string;
}
type Obj = Record<string, unknown>;

// One document per path. Board documents travel as JSON text with `base_rev`, the scrum
// document as a value with `rev`; a rival's write may land just before each of ours.
function docServer(start: Record<string, Partial<Held>> = {}) {
  const held: Record<string, Held> = {};
  for (const path of [DOC, SCRUM]) held[path] = { doc: null, rev: 0, by: '', ...start[path] };
  const rivals: Record<string, ((doc: unknown) => unknown)[]> = { [DOC]: [], [SCRUM]: [] };
  let down = false;
  const answer = (path: string) => (req: { method: string; body: unknown }) => {
    if (down) return { fail: 'Failed to fetch' };
    const h = held[path];
    if (req.method === 'GET') return { body: { doc: h.doc, rev: h.rev } };
    const rival = rivals[path].shift();
    if (rival) Object.assign(h, { doc: rival(h.doc), rev: h.rev + 1, by: 'Rita Rival' });
    const b = req.body as Obj;
    const base = path === DOC ? b.base_rev : b.rev;
    if (base !== h.rev) {
      const scrum = path === SCRUM ? { updated_by: h.by } : {};
      return { status: 409, body: { error: STALE, doc: h.doc, rev: h.rev, ...scrum } };
    }
    Object.assign(h, {
      doc: path === DOC ? JSON.parse(b.doc as string) : b.doc,
      rev: h.rev + 1,
      by: 'Me',
    });
    return { body: { ok: true, rev: h.rev } };
  };
  const replies: Record<string, unknown> = {};
  for (const path of [DOC, SCRUM]) {
    replies['GET ' + path] = answer(path);
    replies['PUT ' + path] = answer(path);
  }
  const { sent } = fake_server(replies);
  return {
    held,
    sent,
    puts: (path: string) => sent().filter(([m, p]) => m === 'PUT' && p === path),
    rival: (path: string, ...changes: ((doc: unknown) => unknown)[]) =>
      rivals[path].push(...changes),
    down: (on: boolean) => (down = on),
  };
}

const at = 1_767_600_000_000;
const points = (itemId: string, n: number): ScrumOp => ({
  type: 'patchStory',
  itemId,
  patch: { points: n },
  at,
});
const withKey = (key: string) => (doc: unknown) => ({ ...(doc as Obj), [key]: true });

beforeEach(() => {
  fresh_session();
  resetBoardDocs();
  install_team_docs();
  startScrumSync();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('board documents on the team server', () => {
  it('lays the change over the copy a stale refusal brings and sends it on that revision', async () => {
    const s = docServer({ [DOC]: { doc: { mode: 'status' }, rev: 1 } });
    await loadBoardDoc('b 1', 'tracking');
    s.rival(DOC, withKey('theirs'));

    await updateBoardDoc('b 1', 'tracking', withKey('mine'));

    const merged = { mode: 'status', theirs: true, mine: true };
    expect(s.puts(DOC)).toEqual<Sent[]>([
      ['PUT', DOC, { doc: JSON.stringify({ mode: 'status', mine: true }), base_rev: 1 }],
      ['PUT', DOC, { doc: JSON.stringify(merged), base_rev: 2 }],
    ]);
    expect(s.held[DOC]).toMatchObject({ doc: merged, rev: 3 });
    expect(getBoardDoc('b 1', 'tracking')).toEqual(merged);
    expect(JSON.parse(localStorage.getItem('velora.doc.tracking.b 1')!)).toEqual({
      doc: merged,
      rev: 3,
    });
  });

  it('gives up after four stale refusals in a row with the busy sentence', async () => {
    const s = docServer({ [DOC]: { doc: { n: 0 }, rev: 1 } });
    await loadBoardDoc('b 1', 'tracking');
    s.rival(DOC, ...[1, 2, 3, 4].map((n) => () => ({ n })));

    await expect(updateBoardDoc('b 1', 'tracking', withKey('mine'))).rejects.toThrow(
      'Someone else keeps changing this at the same moment. Please try again.',
    );
    expect(BUSY_DOC).toBe('Someone else keeps changing this at the same moment. Please try again.');
    expect(s.puts(DOC).map(([, , body]) => (body as Obj).base_rev)).toEqual([1, 2, 3, 4]);
    // The server kept the rivals' last write; ours was not forced over it.
    expect(s.held[DOC]).toMatchObject({ doc: { n: 4 }, rev: 5 });
  });

  it('keeps a change made while the server is unreachable and sends it when the link returns', async () => {
    const s = docServer({ [DOC]: { doc: { mode: 'unset' }, rev: 2 } });
    await loadBoardDoc('b 1', 'tracking');
    s.down(true);
    await updateBoardDoc('b 1', 'tracking', () => ({ mode: 'off' }));
    const pending = JSON.parse(localStorage.getItem('velora.doc.pending.tracking.b 1')!);
    expect(pending).toMatchObject({ doc: { mode: 'off' }, base: 2 });
    expect(getBoardDoc('b 1', 'tracking')).toEqual({ mode: 'off' });

    s.down(false);
    window.dispatchEvent(new Event('online'));
    await vi.waitFor(() => expect(s.held[DOC]).toMatchObject({ doc: { mode: 'off' }, rev: 3 }));
    await vi.waitFor(() =>
      expect(localStorage.getItem('velora.doc.pending.tracking.b 1')).toBeNull(),
    );
  });
});

describe('the scrum document on the team server', () => {
  it('replays the queued change over the copy a stale refusal brings and pushes on its revision', async () => {
    const s = docServer();
    s.rival(SCRUM, () => {
      const doc = emptyScrumDocument();
      doc.stories.theirs = { ...defaultStory(at), points: 8 };
      return doc;
    });
    const changed = vi.fn();
    const conflict = vi.fn();
    window.addEventListener(SCRUM_CHANGED, changed);
    window.addEventListener(SCRUM_CONFLICT, conflict);

    updateScrumDocument('b 1', points('mine', 3));
    await pushScrumDocument('b 1');
    await vi.waitFor(() => expect(s.puts(SCRUM)).toHaveLength(2));
    await vi.waitFor(() => expect(isDirty('b 1')).toBe(false));

    const [first, second] = s.puts(SCRUM).map(([, , body]) => body as { rev: number; doc: Obj });
    expect([first.rev, second.rev]).toEqual([0, 1]);
    const stories = (second.doc as { stories: Record<string, { points: unknown }> }).stories;
    expect([stories.theirs?.points, stories.mine?.points]).toEqual([8, 3]);
    expect(readScrumDocument('b 1').stories.theirs?.points).toBe(8);
    expect([knownRev('b 1'), queueOf('b 1')]).toEqual([2, []]);
    expect(changed).toHaveBeenCalled();
    expect(conflict).not.toHaveBeenCalled();
    window.removeEventListener(SCRUM_CHANGED, changed);
    window.removeEventListener(SCRUM_CONFLICT, conflict);
  });

  it('takes the server’s copy and names its writer when nothing local is left to replay', async () => {
    const theirs = { ...emptyScrumDocument(), team: ['Rita'] };
    const s = docServer({ [SCRUM]: { doc: theirs, rev: 4, by: 'Rita Rival' } });
    // A change left dirty by an earlier page, whose queue went with it.
    localStorage.setItem(DIRTY_KEY, JSON.stringify({ 'b 1': true }));
    localStorage.setItem(REV_KEY, JSON.stringify({ 'b 1': 3 }));
    const conflicts: unknown[] = [];
    const onConflict = (e: Event) => conflicts.push((e as CustomEvent).detail);
    window.addEventListener(SCRUM_CONFLICT, onConflict);

    await pushScrumDocument('b 1');

    window.removeEventListener(SCRUM_CONFLICT, onConflict);
    expect(s.puts(SCRUM)).toHaveLength(1);
    expect(conflicts).toEqual([{ boardId: 'b 1', by_name: 'Rita Rival' }]);
    expect(readScrumDocument('b 1').team).toEqual(['Rita']);
    expect([knownRev('b 1'), isDirty('b 1')]).toEqual([4, false]);
  });
});

it('sends nothing while signed out', async () => {
  const s = docServer();
  localStorage.removeItem('velora.server.token');
  await loadBoardDoc('b 1', 'tracking');
  updateScrumDocument('b 1', points('mine', 3));
  await pushScrumDocument('b 1');
  expect(s.sent()).toEqual([]);
  expect(queueOf('b 1')).toEqual([]);
});
