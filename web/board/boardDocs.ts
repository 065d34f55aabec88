// Small JSON documents per board and kind, kept on the team server with a revision and
// optimistic concurrency, with a local copy and a pending change for when it is unreachable.
// Without a team-server sign-in nothing here is used; the shell hands in the team-server
// client's requests as the transport.
import type { Id } from './types';

export interface DocTransport {
  signedIn(): boolean;
  read(boardId: Id, kind: string): Promise<{ doc: unknown; rev: number }>;
  /** Rejects with an error carrying `status` (0: unreachable) and, for 409, the server's copy. */
  write(boardId: Id, kind: string, doc: unknown, baseRev: number): Promise<{ rev: number }>;
}

export const BUSY_DOC = 'Someone else keeps changing this at the same moment. Please try again.';
const TRIES = 4;

let transport: DocTransport = {
  signedIn: () => false,
  read: () => Promise.reject(new Error('No team server')),
  write: () => Promise.reject(new Error('No team server')),
};

export function setDocTransport(t: DocTransport): void {
  transport = t;
}

export function docsSignedIn(): boolean {
  return transport.signedIn();
}

interface Entry {
  doc: unknown;
  rev: number;
  loaded: boolean;
  inFlight?: Promise<void>;
}

const memory = new Map<string, Entry>();
const listeners = new Set<(boardId: Id, kind: string) => void>();
const at = (boardId: Id, kind: string) => `${kind}.${boardId}`;
const copyKey = (boardId: Id, kind: string) => `velora.doc.${at(boardId, kind)}`;
const pendingKey = (boardId: Id, kind: string) => `velora.doc.pending.${at(boardId, kind)}`;

function readJson(key: string): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(key) ?? 'null');
    return typeof v === 'object' && v !== null && !Array.isArray(v)
      ? (v as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

function writeJson(key: string, value: unknown): void {
  try {
    if (value === undefined) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or unavailable: memory still holds it
  }
}

function tell(boardId: Id, kind: string): void {
  for (const l of [...listeners]) {
    try {
      l(boardId, kind);
    } catch {
      // one listener's failure does not stop the others
    }
  }
}

export function subscribeBoardDocs(listener: (boardId: Id, kind: string) => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function getBoardDoc(boardId: Id, kind: string): unknown {
  const pending = readJson(pendingKey(boardId, kind));
  if (pending && 'doc' in pending) return pending.doc;
  const mem = memory.get(at(boardId, kind));
  if (mem) return mem.doc;
  const copy = readJson(copyKey(boardId, kind));
  return copy && 'doc' in copy ? copy.doc : undefined;
}

export function isBoardDocLoaded(boardId: Id, kind: string): boolean {
  return memory.get(at(boardId, kind))?.loaded === true;
}

export function loadBoardDoc(boardId: Id, kind: string): Promise<void> {
  if (!transport.signedIn()) return Promise.resolve();
  const key = at(boardId, kind);
  const entry = memory.get(key) ?? { doc: getBoardDoc(boardId, kind), rev: 0, loaded: false };
  memory.set(key, entry);
  entry.inFlight ??= transport
    .read(boardId, kind)
    .then(
      ({ doc, rev }) => {
        Object.assign(entry, { doc, rev, loaded: true });
        writeJson(copyKey(boardId, kind), { doc, rev });
        tell(boardId, kind);
        const pending = readJson(pendingKey(boardId, kind));
        if (pending && 'doc' in pending) {
          updateBoardDoc(boardId, kind, () => pending.doc).catch(() => {});
        }
      },
      () => {
        // a failed load leaves the local copy in use
      },
    )
    .finally(() => {
      entry.inFlight = undefined;
    });
  return entry.inFlight;
}

/** The server's copy in a stale refusal, or null when the error is something else. */
export function staleCopy(err: unknown): { doc: unknown; rev: number } | null {
  const e = err as { status?: unknown; body?: unknown; message?: unknown } | null;
  if (!e || e.status !== 409) return null;
  const parse = (v: unknown): unknown => {
    if (typeof v !== 'string') return v;
    try {
      return JSON.parse(v);
    } catch {
      return null;
    }
  };
  for (const raw of [e.body, e.message]) {
    const o = parse(raw) as Record<string, unknown> | null;
    if (o && typeof o === 'object' && typeof o.rev === 'number' && 'doc' in o) {
      const doc = typeof o.doc === 'string' ? (parse(o.doc) ?? o.doc) : o.doc;
      return { doc, rev: o.rev };
    }
  }
  return null;
}

export async function updateBoardDoc(
  boardId: Id,
  kind: string,
  change: (old: unknown) => unknown,
): Promise<void> {
  const key = at(boardId, kind);
  let entry = memory.get(key);
  if (!entry) {
    const copy = readJson(copyKey(boardId, kind));
    entry = {
      doc: getBoardDoc(boardId, kind),
      rev: typeof copy?.rev === 'number' ? copy.rev : 0,
      loaded: false,
    };
    memory.set(key, entry);
  }
  if (!entry.loaded) await loadBoardDoc(boardId, kind);
  let base = { doc: entry.doc, rev: entry.rev };
  for (let i = 0; i < TRIES; i++) {
    const next = change(base.doc);
    entry.doc = next;
    tell(boardId, kind);
    try {
      const { rev } = await transport.write(boardId, kind, next, base.rev);
      Object.assign(entry, { rev, loaded: true });
      writeJson(copyKey(boardId, kind), { doc: next, rev });
      writeJson(pendingKey(boardId, kind), undefined);
      return;
    } catch (err) {
      const stale = staleCopy(err);
      if (stale) {
        base = stale;
        Object.assign(entry, stale);
        continue;
      }
      if ((err as { status?: unknown } | null)?.status === 0) {
        writeJson(pendingKey(boardId, kind), { doc: next, base: base.rev, at: Date.now() });
        return;
      }
      entry.doc = base.doc;
      tell(boardId, kind);
      throw err;
    }
  }
  throw new Error(BUSY_DOC);
}

/** Sends every pending change once the link is back. */
export function sendPendingDocs(): void {
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i) ?? '';
    const m = /^velora\.doc\.pending\.([a-z]+)\.(.+)$/.exec(k);
    if (!m) continue;
    const pending = readJson(k);
    if (pending && 'doc' in pending) {
      updateBoardDoc(m[2], m[1], () => pending.doc).catch(() => {});
    }
  }
}

if (typeof window !== 'undefined') {
  window.addEventListener('online', () => {
    if (transport.signedIn()) sendPendingDocs();
  });
  window.addEventListener('velora:board-event', (e) => {
    const d = (e as CustomEvent).detail as Record<string, unknown> | null;
    if (!d || d.entity !== 'doc' || typeof d.board_id !== 'string' || d.actor_is_me === true) {
      return;
    }
    const payload = d.payload as { kind?: unknown } | null;
    const kind = typeof d.entity_id === 'string' ? d.entity_id : payload?.kind;
    if (typeof kind === 'string') void loadBoardDoc(d.board_id, kind);
  });
}

export function resetBoardDocs(): void {
  memory.clear();
}
