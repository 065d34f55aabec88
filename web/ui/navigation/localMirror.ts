// Keeps the database's copy of what the page stores locally (mirroredData), so that a backup
// carries it and another browser on the same data folder sees it.
//
// Every local change is written through at once. Reading back, the newer copy wins: the
// database's, since each change reached it when it was made, unless this page's own last
// change of a row has not got there (kept in a pending list when sending failed, or made since
// the last exchange), in which case the local one.
// A row only one side holds is copied to the other.
import { useBoard } from '../../board/board';
import { keepUploadedCover, loadUploadedCovers, uploadedCovers } from '../../board/covers';
import {
  COVER_IMAGE_PREFIX,
  COVER_KEY,
  MIRRORED,
  coverChoices,
  coverImages,
  type MirroredKind,
  type Rows,
} from './mirroredData';
import type { Id } from '../../board/types';
import { loadSetting, loadSettings, saveSetting } from '../../ipc/ipc';

export interface MirrorBackend {
  /** Every non-empty row whose key begins with one of the prefixes. */
  loadAll(prefixes: string[]): Promise<Record<string, string>>;
  /** One row; empty text when there is none. */
  load(key: string): Promise<string | null>;
  save(key: string, value: string): Promise<unknown>;
}

const PENDING_KEY = 'velora.mirror.pending';

function readPending(): Set<string> {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(PENDING_KEY) ?? '[]');
    return new Set(Array.isArray(v) ? v.filter((k): k is string => typeof k === 'string') : []);
  } catch {
    return new Set();
  }
}

function markPending(key: string, pending: boolean): void {
  const set = readPending();
  if (set.has(key) === pending) return;
  if (pending) set.add(key);
  else set.delete(key);
  try {
    localStorage.setItem(PENDING_KEY, JSON.stringify([...set]));
  } catch {
    // storage full: the row is sent again with the next change
  }
}

export interface LocalMirror {
  /** Reads the database's rows back and sends what only this page holds. */
  readBack(): Promise<void>;
  /** Resolves once everything asked so far has been sent or read. */
  settled(): Promise<void>;
  stop(): void;
}

export function createLocalMirror(backend: MirrorBackend): LocalMirror {
  // What the database holds, as far as this page knows, per kind.
  const known = new Map<MirroredKind, Rows>();
  let queue: Promise<void> = Promise.resolve();
  const enqueue = (job: () => Promise<void>) => {
    queue = queue.then(job).catch(() => undefined);
    return queue;
  };

  async function send(kind: MirroredKind): Promise<void> {
    const last = known.get(kind);
    if (!last) return; // not read back yet: the read-back sends it
    const now = kind.read();
    for (const key of new Set([...now.keys(), ...last.keys()])) {
      const value = now.get(key) ?? kind.empty;
      if (value === undefined || value === (last.get(key) ?? kind.empty)) continue;
      try {
        await backend.save(key, value);
        last.set(key, value);
        markPending(key, false);
      } catch {
        markPending(key, true);
      }
    }
  }

  async function readBack(): Promise<void> {
    await loadUploadedCovers();
    const before = new Map(MIRRORED.map((k) => [k, k.read()]));
    const stored = await backend.loadAll(MIRRORED.map((k) => k.prefix));
    const pending = readPending();
    for (const kind of MIRRORED) {
      const local = kind.read();
      const last = known.get(kind);
      const value = (rows: Rows | undefined, key: string) => rows?.get(key) ?? kind.empty;
      // Changed here since the last exchange, or while the rows were on their way: not sent yet.
      const changedHere = (key: string) =>
        value(local, key) !== value(before.get(kind), key) ||
        (last !== undefined && value(local, key) !== value(last, key));
      const rows: Rows = new Map();
      const taken: Rows = new Map();
      for (const [key, text] of Object.entries(stored)) {
        if (!key.startsWith(kind.prefix)) continue;
        rows.set(key, text);
        const same = value(local, key) === text;
        if (pending.has(key) || changedHere(key)) {
          if (same) markPending(key, false);
        } else if (!same) {
          taken.set(key, text);
        }
      }
      kind.write(taken);
      known.set(kind, rows);
      await send(kind);
    }
    await readBackPictures(
      (board) => pending.has(COVER_KEY + board) || !(COVER_KEY + board in stored),
    );
  }

  // A picture is sent with its board's cover choice, since the two were mirrored together;
  // one the page lacks is fetched when a cover names it.
  async function readBackPictures(choiceSent: (board: string) => boolean): Promise<void> {
    const pending = readPending();
    const rows: Rows = new Map();
    for (const [board, data] of uploadedCovers()) {
      if (!choiceSent(board) && !pending.has(COVER_IMAGE_PREFIX + board)) {
        rows.set(COVER_IMAGE_PREFIX + board, data);
      }
    }
    known.set(coverImages, rows);
    for (const [key, text] of coverChoices.read()) {
      const board = key.slice(COVER_KEY.length);
      if (text !== JSON.stringify(`u:${board}`) || uploadedCovers().has(board)) continue;
      try {
        const data = await backend.load(COVER_IMAGE_PREFIX + board);
        if (data) {
          rows.set(COVER_IMAGE_PREFIX + board, data);
          await keepUploadedCover(board, data);
        }
      } catch {
        // the cover shows as none until the next start
      }
    }
    await send(coverImages);
  }

  const kinds = [...MIRRORED, coverImages];
  const listeners = new Map<string, () => void>();
  for (const event of new Set(kinds.flatMap((k) => k.events))) {
    const on = () => {
      for (const kind of kinds) if (kind.events.includes(event)) void enqueue(() => send(kind));
    };
    listeners.set(event, on);
    window.addEventListener(event, on);
  }

  return {
    readBack: () => enqueue(readBack),
    settled: () => enqueue(async () => undefined),
    stop() {
      for (const [event, on] of listeners) window.removeEventListener(event, on);
    },
  };
}

/** Reads back now, and again whenever a project appears that this page has not seen (an
 * imported project, a restored backup), whose rows then wait in the database. */
export function startLocalMirror(): () => void {
  const mirror = createLocalMirror({
    loadAll: (prefixes) => loadSettings(prefixes),
    load: loadSetting,
    save: saveSetting,
  });
  const seen = new Set<Id>();
  void mirror.readBack();
  const unsubscribe = useBoard.subscribe((s, before) => {
    if (s.boards === before.boards && s.archivedBoards === before.archivedBoards) return;
    const ids = [...s.boards, ...s.archivedBoards].map((b) => b.id);
    if (ids.every((id) => seen.has(id))) return;
    for (const id of ids) seen.add(id);
    void mirror.readBack();
  });
  return () => {
    unsubscribe();
    mirror.stop();
  };
}
