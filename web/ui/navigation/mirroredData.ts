// What the page keeps in its own storage that is a person's work, and how each piece maps to
// rows of the database's settings: one row per board wherever the data belongs to a board (the
// key ends with the board's id, so a project archive carries it and renames it on import), one
// row for the reports' branding. Each row holds JSON text; an empty row means none.
import { COVER_EVENT, getCover, storeCover, uploadedCovers } from '../../board/covers';
import type { Id } from '../../board/types';
import { isPlainObject } from './localKeys';

export const DOCS_KEY = 'velora.docs.v1';
export const DOCS_CHANGED = 'velora:docs-changed';
export const PROJ_META_KEY = 'velora.proj-meta';
export const PROJ_META_CHANGED = 'velora:proj-meta-changed';
export const REPORTS_KEY = 'velora.reports.v1';
export const REPORTS_EVENT = 'velora:reports-changed';
export const BRANDING_KEY = 'velora.report.branding';
export const BRANDING_CHANGED = 'velora:branding-changed';
export const COVER_KEY = 'velora.cover.';
export const COVER_IMAGE_PREFIX = 'velora.cover-img.';

/** Database rows by key, each value a JSON text. */
export type Rows = Map<string, string>;

export interface MirroredKind {
  name: string;
  /** Every row of this kind begins with it. */
  prefix: string;
  /** Window events that announce a change of the local copy. */
  events: readonly string[];
  /** What a row holds when the local copy has none of it (a board whose last document went). */
  empty?: string;
  /** The local copy as rows. */
  read(): Rows;
  /** Puts rows taken from the database into the local copy, and tells the views. */
  write(taken: Rows): void;
}

function readJson(key: string): unknown {
  try {
    return JSON.parse(localStorage.getItem(key) ?? 'null');
  } catch {
    return null;
  }
}

function writeText(key: string, text: string): void {
  try {
    localStorage.setItem(key, text);
  } catch {
    // storage full: the database keeps the row, and the next start tries again
  }
}

const announce = (event: string) => window.dispatchEvent(new Event(event));

type Entry = Record<string, unknown> & { id: string; boardId: Id };
const isEntry = (v: unknown): v is Entry =>
  isPlainObject(v) &&
  typeof (v as Entry).id === 'string' &&
  typeof (v as Entry).boardId === 'string';

function parseList(text: string | null): unknown[] {
  try {
    const v: unknown = JSON.parse(text ?? '[]');
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

// One list in local storage whose entries name their board: a row per board. A row read back
// belongs to the board its key names (an imported project has a new id), and an entry whose id
// another board already uses takes a new one, so that editing one never rewrites the other.
function boardLists(name: string, localKey: string, event: string): MirroredKind {
  const prefix = `${localKey}.`;
  return {
    name,
    prefix,
    events: [event],
    empty: '[]',
    read() {
      const rows: Rows = new Map();
      const byBoard = new Map<Id, Entry[]>();
      for (const e of parseList(localStorage.getItem(localKey))) {
        if (!isEntry(e)) continue;
        byBoard.set(e.boardId, [...(byBoard.get(e.boardId) ?? []), e]);
      }
      for (const [board, list] of byBoard) rows.set(prefix + board, JSON.stringify(list));
      return rows;
    },
    write(taken) {
      if (taken.size === 0) return;
      let list = parseList(localStorage.getItem(localKey));
      for (const [key, text] of taken) {
        const board = key.slice(prefix.length);
        list = list.filter((e) => !isEntry(e) || e.boardId !== board);
        const used = new Set(list.filter(isEntry).map((e) => e.id));
        for (const e of parseList(text)) {
          if (!isPlainObject(e) || typeof (e as Entry).id !== 'string') continue;
          const id = (e as Entry).id;
          list.push({ ...(e as Entry), id: used.has(id) ? `${id}-${board}` : id, boardId: board });
        }
      }
      writeText(localKey, JSON.stringify(list));
      announce(event);
    },
  };
}

const projectMeta: MirroredKind = {
  name: 'project details',
  prefix: `${PROJ_META_KEY}.`,
  events: [PROJ_META_CHANGED],
  read() {
    const all = readJson(PROJ_META_KEY);
    const rows: Rows = new Map();
    if (!isPlainObject(all)) return rows;
    for (const [board, meta] of Object.entries(all as Record<Id, unknown>)) {
      if (isPlainObject(meta)) rows.set(`${PROJ_META_KEY}.${board}`, JSON.stringify(meta));
    }
    return rows;
  },
  write(taken) {
    if (taken.size === 0) return;
    const all = readJson(PROJ_META_KEY);
    const next: Record<Id, unknown> = isPlainObject(all) ? { ...(all as Record<Id, unknown>) } : {};
    for (const [key, text] of taken) {
      const meta = readText(text);
      if (isPlainObject(meta)) next[key.slice(PROJ_META_KEY.length + 1)] = meta;
    }
    writeText(PROJ_META_KEY, JSON.stringify(next));
    announce(PROJ_META_CHANGED);
  },
};

function readText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// The chosen cover of each board; an empty choice ("no cover") is a row too. A board's uploaded
// picture is always kept under its own id, also when the row came from a project of another id.
export const coverChoices: MirroredKind = {
  name: 'covers',
  prefix: COVER_KEY,
  events: [COVER_EVENT],
  read() {
    const rows: Rows = new Map();
    try {
      for (let i = 0; i < localStorage.length; i++) {
        const key = localStorage.key(i);
        if (key?.startsWith(COVER_KEY)) {
          rows.set(key, JSON.stringify(getCover(key.slice(COVER_KEY.length))));
        }
      }
    } catch {
      // no storage: nothing to send
    }
    return rows;
  },
  write(taken) {
    for (const [key, text] of taken) {
      const value = readText(text);
      const board = key.slice(COVER_KEY.length);
      if (typeof value === 'string') {
        storeCover(board, value.startsWith('u:') ? `u:${board}` : value);
      }
    }
  },
};

// Uploaded cover pictures, read from memory once the browser database has given them. They are
// large, so they are read back one board at a time, only where a cover names a missing one.
export const coverImages: MirroredKind = {
  name: 'cover pictures',
  prefix: COVER_IMAGE_PREFIX,
  events: [COVER_EVENT],
  read() {
    const rows: Rows = new Map();
    for (const [board, data] of uploadedCovers()) rows.set(COVER_IMAGE_PREFIX + board, data);
    return rows;
  },
  write() {
    // read back through keepUploadedCover, one picture at a time
  },
};

const branding: MirroredKind = {
  name: 'report branding',
  prefix: BRANDING_KEY,
  events: [BRANDING_CHANGED],
  read() {
    const rows: Rows = new Map();
    try {
      const text = localStorage.getItem(BRANDING_KEY);
      if (text !== null && isPlainObject(readText(text))) rows.set(BRANDING_KEY, text);
    } catch {
      // no storage: nothing to send
    }
    return rows;
  },
  write(taken) {
    const text = taken.get(BRANDING_KEY);
    if (text === undefined || !isPlainObject(readText(text))) return;
    writeText(BRANDING_KEY, text);
    announce(BRANDING_CHANGED);
  },
};

/** Read back together at start; the cover pictures follow on their own. */
export const MIRRORED: readonly MirroredKind[] = [
  boardLists('documents', DOCS_KEY, DOCS_CHANGED),
  projectMeta,
  coverChoices,
  boardLists('saved reports', REPORTS_KEY, REPORTS_EVENT),
  branding,
];
