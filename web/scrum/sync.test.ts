// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScrumDocument } from './document';
import type { ScrumOp } from './operations';
import type { ScrumServer } from './sync';

// Each load is a fresh page: module state (queues in memory, timers, hooks) starts over,
// while local storage keeps what the earlier page left.
async function load() {
  vi.resetModules();
  const document = await import('./document');
  const operations = await import('./operations');
  const sync = await import('./sync');
  return { ...document, ...operations, ...sync };
}

type Held = { rev: number; doc: ScrumDocument | null; by: string };

// A team server holding one document per board, refusing a stale base revision with 409.
function fakeServer(applyScrumOp: (doc: ScrumDocument, op: ScrumOp) => void) {
  const held: Held = { rev: 0, doc: null, by: '' };
  const rivals: ScrumOp[] = []; // edits other users land just before our next writes
  let failures: number[] = [];
  const s = {
    held,
    signed: true,
    puts: 0,
    rival(op: ScrumOp, blank: () => ScrumDocument) {
      rivals.push(op);
      held.doc ??= blank();
    },
    fail(...statuses: number[]) {
      failures = statuses;
    },
    signedIn: () => s.signed,
    get: vi.fn(async () => ({ rev: held.rev, doc: structuredClone(held.doc) })),
    put: async (_board: string, body: { rev: number; doc: unknown }) => {
      s.puts++;
      const status = failures.shift();
      if (status !== undefined) throw Object.assign(new Error('failed'), { status });
      const rival = rivals.shift();
      if (rival && held.doc) {
        applyScrumOp(held.doc, rival);
        held.rev++;
        held.by = 'Rival';
      }
      if (body.rev !== held.rev) {
        throw Object.assign(new Error('stale'), {
          status: 409,
          body: JSON.stringify({ doc: held.doc, rev: held.rev, updated_by: held.by }),
        });
      }
      held.doc = structuredClone(body.doc) as ScrumDocument;
      held.rev++;
      held.by = 'Me';
      return { rev: held.rev };
    },
  };
  return s satisfies ScrumServer;
}

async function settle() {
  for (let i = 0; i < 100; i++) await Promise.resolve();
}

const at = 1_767_600_000_000;
const points = (itemId: string, n: number): ScrumOp => ({
  type: 'patchStory',
  itemId,
  patch: { points: n },
  at,
});

async function page(server?: ReturnType<typeof fakeServer>) {
  const m = await load();
  const s = server ?? fakeServer(m.applyScrumOp);
  m.setScrumServer(s);
  m.startScrumSync();
  const events: string[] = [];
  const conflicts: unknown[] = [];
  window.addEventListener(m.SCRUM_CHANGED, () => events.push('changed'));
  window.addEventListener(m.SCRUM_CONFLICT, (e) => conflicts.push((e as CustomEvent).detail));
  return { m, s, events, conflicts };
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('pushing local changes', () => {
  it('pushes 900 ms after the last change, once', async () => {
    const { m, s } = await page();
    m.updateScrumDocument('b1', points('a', 3));
    vi.advanceTimersByTime(500);
    m.updateScrumDocument('b1', points('b', 5));
    vi.advanceTimersByTime(899);
    expect(s.puts).toBe(0);
    vi.advanceTimersByTime(1);
    await settle();
    expect(s.puts).toBe(1);
    expect(s.held.doc?.stories.b.points).toBe(5);
    expect([m.isDirty('b1'), m.queueOf('b1'), m.knownRev('b1')]).toEqual([false, [], 1]);
  });

  it('replays local edits over a rival edit after a 409, keeping both', async () => {
    const { m, s, events, conflicts } = await page();
    s.rival(points('rival', 8), m.emptyScrumDocument);
    m.updateScrumDocument('b1', points('mine', 3));
    m.updateScrumDocument('b1', { type: 'addTeamMember', name: 'Ann' });
    await m.pushScrumDocument('b1');
    await settle();
    expect(s.puts).toBe(2);
    for (const doc of [s.held.doc, m.readScrumDocument('b1')]) {
      expect(doc?.stories.rival.points).toBe(8);
      expect(doc?.stories.mine.points).toBe(3);
      expect(doc?.team).toEqual(['Ann']);
    }
    expect([m.isDirty('b1'), m.queueOf('b1'), m.knownRev('b1')]).toEqual([false, [], 2]);
    expect(events).toContain('changed');
    expect(conflicts).toEqual([]);
  });

  it('keeps both players’ cards when two clients vote on one story at once', async () => {
    const { m, s } = await page();
    s.rival({ type: 'pokerVote', itemId: 'i', name: 'Bo', value: '8', at }, m.emptyScrumDocument);
    m.updateScrumDocument('b1', { type: 'pokerVote', itemId: 'i', name: 'Ann', value: '3', at });
    await m.pushScrumDocument('b1');
    await settle();
    expect(s.held.doc?.poker.i.votes).toEqual([
      { name: 'Bo', value: '8' },
      { name: 'Ann', value: '3' },
    ]);
  });

  it('keeps the queue through a second refusal in a row', async () => {
    const { m, s } = await page();
    s.rival(points('first', 1), m.emptyScrumDocument);
    s.rival(points('second', 2), m.emptyScrumDocument);
    m.updateScrumDocument('b1', points('mine', 3));
    await m.pushScrumDocument('b1');
    await settle();
    expect(s.puts).toBe(3);
    const stories = s.held.doc?.stories ?? {};
    expect([stories.first?.points, stories.second?.points, stories.mine?.points]).toEqual([
      1, 2, 3,
    ]);
    expect(m.isDirty('b1')).toBe(false);
  });

  it('skips a replayed edit that no longer fits and keeps the rest', async () => {
    const { m, s } = await page();
    s.rival({ type: 'addTeamMember', name: 'Bo' }, m.emptyScrumDocument);
    localStorage.setItem(
      m.QUEUE_KEY,
      JSON.stringify({ b1: [{ seq: 1, op: { type: 'nonsense' } }] }),
    );
    m.updateScrumDocument('b1', points('mine', 3));
    await m.pushScrumDocument('b1');
    await settle();
    expect(s.held.doc?.team).toEqual(['Bo']);
    expect(s.held.doc?.stories.mine.points).toBe(3);
  });

  it('takes the server copy and names who changed it when there is nothing to replay', async () => {
    const { m, s, conflicts } = await page();
    s.rival(points('rival', 8), m.emptyScrumDocument);
    // A write outside an operation marks the board dirty with an empty queue.
    m.writeScrumDocument('b1', { ...m.emptyScrumDocument(), team: ['Lost'] });
    await m.pushScrumDocument('b1');
    await settle();
    expect(m.readScrumDocument('b1').stories.rival.points).toBe(8);
    expect(conflicts).toEqual([{ boardId: 'b1', by_name: 'Rival' }]);
    expect([m.isDirty('b1'), m.knownRev('b1')]).toEqual([false, 1]);
  });

  it.each([0, 500, 409])(
    'keeps the board dirty with its queue after a %i failure',
    async (status) => {
      const { m, s } = await page();
      s.fail(status);
      m.updateScrumDocument('b1', points('a', 3));
      await m.pushScrumDocument('b1');
      await settle();
      expect([m.isDirty('b1'), m.queueOf('b1').length]).toEqual([true, 1]);
      await m.pushScrumDocument('b1');
      expect([m.isDirty('b1'), m.queueOf('b1').length, s.held.doc?.stories.a.points]).toEqual([
        false,
        0,
        3,
      ]);
    },
  );

  it('pushes unsent changes of an earlier page at once on start', async () => {
    const first = await page();
    first.s.fail(0);
    first.m.updateScrumDocument('b1', points('a', 3));
    vi.advanceTimersByTime(900);
    await settle();
    expect(first.m.isDirty('b1')).toBe(true);

    vi.clearAllTimers();
    first.s.rival(points('rival', 8), first.m.emptyScrumDocument);
    const { m, s } = await page(first.s);
    await settle();
    expect(s.held.doc?.stories.a.points).toBe(3);
    expect(s.held.doc?.stories.rival.points).toBe(8);
    expect(m.isDirty('b1')).toBe(false);
  });

  it('keeps everything local without a sign-in', async () => {
    const { m, s } = await page();
    s.signed = false;
    m.updateScrumDocument('b1', points('a', 3));
    vi.advanceTimersByTime(5000);
    await settle();
    expect(s.puts).toBe(0);
    expect([m.isDirty('b1'), m.queueOf('b1'), localStorage.getItem(m.COUNTER_KEY)]).toEqual([
      false,
      [],
      null,
    ]);
    expect(m.readScrumDocument('b1').stories.a.points).toBe(3);
  });
});

describe('pulling', () => {
  it('takes a newer server document and ignores one not newer', async () => {
    const { m, s, events } = await page();
    s.held.doc = { ...m.emptyScrumDocument(), team: ['Server'] };
    s.held.rev = 4;
    await m.pullScrumDocument('b1');
    expect([m.readScrumDocument('b1').team, m.knownRev('b1'), events]).toEqual([
      ['Server'],
      4,
      ['changed'],
    ]);
    s.held.doc = { ...m.emptyScrumDocument(), team: ['Older'] };
    await m.pullScrumDocument('b1');
    expect(m.readScrumDocument('b1').team).toEqual(['Server']);
  });

  it('does not overwrite a change waiting for its push', async () => {
    const { m, s } = await page();
    m.updateScrumDocument('b1', points('mine', 3));
    s.rival(points('rival', 8), m.emptyScrumDocument);
    s.held.rev = 5;
    await m.pullScrumDocument('b1');
    expect(m.readScrumDocument('b1').stories.mine.points).toBe(3);
    vi.advanceTimersByTime(900);
    await settle();
    expect(s.held.doc?.stories.mine.points).toBe(3);
  });

  it('uploads local scrum data the server does not hold yet', async () => {
    const { m, s } = await page();
    s.signed = false;
    m.updateScrumDocument('b1', points('a', 3));
    s.signed = true;
    await m.pullScrumDocument('b1');
    expect([m.isDirty('b1'), m.knownRev('b1')]).toEqual([true, 0]);
    vi.advanceTimersByTime(900);
    await settle();
    expect([s.held.rev, s.held.doc?.stories.a.points, m.isDirty('b1')]).toEqual([1, 3, false]);
  });

  it('ignores failures', async () => {
    const { m, s } = await page();
    s.get.mockRejectedValueOnce(new Error('down'));
    await expect(m.pullScrumDocument('b1')).resolves.toBeUndefined();
  });

  it('watches while shown: at once, on a server change and every 20 s', async () => {
    const { m, s } = await page();
    const stop = m.watchScrumDocument('b1');
    expect(s.get).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event(m.SERVER_CHANGED));
    expect(s.get).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(20_000);
    expect(s.get).toHaveBeenCalledTimes(3);
    stop();
    window.dispatchEvent(new Event(m.SERVER_CHANGED));
    vi.advanceTimersByTime(60_000);
    expect(s.get).toHaveBeenCalledTimes(3);
  });
});
