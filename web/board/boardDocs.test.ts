// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BUSY_DOC,
  getBoardDoc,
  isBoardDocLoaded,
  loadBoardDoc,
  resetBoardDocs,
  setDocTransport,
  staleCopy,
  subscribeBoardDocs,
  updateBoardDoc,
  type DocTransport,
} from './boardDocs';

// A team server holding one document per key, refusing stale writes.
function server(start: { doc: unknown; rev: number } = { doc: { n: 1 }, rev: 3 }) {
  const held = { ...start };
  let reachable = true;
  let interloper = 0; // writes by someone else just before ours
  const t: DocTransport & { held: typeof held; down(): void; race(n: number): void } = {
    held,
    down: () => (reachable = false),
    race: (n) => (interloper = n),
    signedIn: () => true,
    read: async () => {
      if (!reachable) throw Object.assign(new Error('offline'), { status: 0 });
      return { ...held };
    },
    write: vi.fn(async (_b: string, _k: string, doc: unknown, base: number) => {
      if (!reachable) throw Object.assign(new Error('offline'), { status: 0 });
      if (interloper > 0) {
        interloper--;
        held.rev++;
        held.doc = { n: (held.doc as { n: number }).n + 10 };
      }
      if (base !== held.rev) {
        throw Object.assign(new Error('stale'), {
          status: 409,
          body: JSON.stringify({ rev: held.rev, doc: JSON.stringify(held.doc) }),
        });
      }
      held.doc = doc;
      held.rev++;
      return { rev: held.rev };
    }),
  };
  return t;
}

const bump = (d: unknown) => ({ n: ((d as { n?: number } | undefined)?.n ?? 0) + 1 });

beforeEach(() => {
  localStorage.clear();
  resetBoardDocs();
});

describe('board documents', () => {
  it('does nothing without a team-server sign-in', async () => {
    setDocTransport({ ...server(), signedIn: () => false });
    await loadBoardDoc('b', 'tracking');
    expect(isBoardDocLoaded('b', 'tracking')).toBe(false);
    expect(getBoardDoc('b', 'tracking')).toBeUndefined();
  });

  it('loads, keeps a local copy and tells subscribers', async () => {
    setDocTransport(server());
    const heard: string[] = [];
    const off = subscribeBoardDocs((b, k) => heard.push(`${b}/${k}`));
    await loadBoardDoc('b', 'display');
    off();
    expect([isBoardDocLoaded('b', 'display'), getBoardDoc('b', 'display')]).toEqual([
      true,
      { n: 1 },
    ]);
    expect(JSON.parse(localStorage.getItem('velora.doc.display.b')!)).toEqual({
      doc: { n: 1 },
      rev: 3,
    });
    expect(heard).toEqual(['b/display']);
  });

  it('re-applies the change on the newer document after a stale refusal', async () => {
    const s = server();
    setDocTransport(s);
    s.race(2);
    await updateBoardDoc('b', 'tracking', bump);
    expect(s.held).toEqual({ doc: { n: 22 }, rev: 6 });
    expect(getBoardDoc('b', 'tracking')).toEqual({ n: 22 });
  });

  it('gives up after four stale refusals', async () => {
    const s = server();
    setDocTransport(s);
    s.race(4);
    await expect(updateBoardDoc('b', 'tracking', bump)).rejects.toThrow(BUSY_DOC);
    expect(s.write).toHaveBeenCalledTimes(4);
  });

  it('keeps a change while unreachable and sends it on the next load', async () => {
    const s = server();
    setDocTransport(s);
    await loadBoardDoc('b', 'tracking');
    s.down();
    await updateBoardDoc('b', 'tracking', () => ({ mode: 'off' }));
    const pending = JSON.parse(localStorage.getItem('velora.doc.pending.tracking.b')!);
    expect(pending).toMatchObject({ doc: { mode: 'off' }, base: 3 });
    expect(getBoardDoc('b', 'tracking')).toEqual({ mode: 'off' });

    resetBoardDocs();
    const back = server(s.held);
    setDocTransport(back);
    await loadBoardDoc('b', 'tracking');
    await vi.waitFor(() => expect(back.held).toEqual({ doc: { mode: 'off' }, rev: 4 }));
    expect(localStorage.getItem('velora.doc.pending.tracking.b')).toBeNull();
  });

  it('puts the old document back on any other failure', async () => {
    const s = server();
    setDocTransport({
      ...s,
      write: async () => {
        throw Object.assign(new Error('Forbidden'), { status: 403 });
      },
    });
    await loadBoardDoc('b', 'docs');
    await expect(updateBoardDoc('b', 'docs', bump)).rejects.toThrow('Forbidden');
    expect(getBoardDoc('b', 'docs')).toEqual({ n: 1 });
  });

  it.each([
    [
      { status: 409, body: { rev: 2, doc: { a: 1 } } },
      { rev: 2, doc: { a: 1 } },
    ],
    [
      { status: 409, message: '{"rev":5,"doc":"{\\"a\\":2}"}' },
      { rev: 5, doc: { a: 2 } },
    ],
    [{ status: 409, body: { rev: '2', doc: {} } }, null],
    [{ status: 500, body: { rev: 2, doc: {} } }, null],
  ])('reads the stale copy of %j', (err, want) => {
    expect(staleCopy(err)).toEqual(want);
  });
});
