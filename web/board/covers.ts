// Board covers: the stored choice per board, uploaded images kept in the browser database,
// and the CSS background drawn from a cover. Only known kinds of address are ever drawn.
import { useEffect, useState, type CSSProperties } from 'react';
import { catalogueUrl } from './coverCatalogue';
import type { Id } from './types';

export const DEFAULT_COVER = 'c:Blueprint';
export const COVER_EVENT = 'velora-cover';
const KEY = 'velora.cover.';
const DB_NAME = 'velora-covers';
const STORE = 'img';

const RASTER_DATA = /^data:image\/(png|jpeg|gif|webp)[;,]/;

/** A value a board's cover may hold; anything else is refused or drawn as no cover. */
export function isAllowedCover(value: string): boolean {
  return (
    value === '' ||
    value === 'theme' ||
    value.startsWith('c:') ||
    value.startsWith('u:') ||
    RASTER_DATA.test(value)
  );
}

const uploaded = new Map<Id, string>();

export function getCover(boardId: Id, fallback = DEFAULT_COVER): string {
  try {
    const v = localStorage.getItem(KEY + boardId);
    return v === null ? fallback : v;
  } catch {
    return fallback;
  }
}

function announce(detail: string): void {
  window.dispatchEvent(new CustomEvent(COVER_EVENT, { detail }));
}

/**
 * Stores the cover without telling anyone beyond this page: for values read back from
 * elsewhere. False when the value is not allowed or storage refused it.
 */
export function storeCover(boardId: Id, value: string): boolean {
  if (!writeCover(boardId, value)) return false;
  announce(boardId);
  return true;
}

function writeCover(boardId: Id, value: string): boolean {
  if (!isAllowedCover(value)) return false;
  try {
    localStorage.setItem(KEY + boardId, value);
  } catch {
    return false;
  }
  return true;
}

let sender: ((boardId: Id) => void) | null = null;

/** Who hears of every cover the user sets (the team server's cover sync, while installed). */
export function setCoverSender(send: ((boardId: Id) => void) | null): void {
  sender = send;
}

/** The user's choice of cover: stored, then sent on. */
export function setCover(boardId: Id, value: string): boolean {
  if (!storeCover(boardId, value)) return false;
  sender?.(boardId);
  return true;
}

export function coverUrl(value: string): string {
  if (!value || value === 'theme' || !isAllowedCover(value)) return '';
  if (value.startsWith('c:')) return catalogueUrl(value.slice(2));
  if (value.startsWith('u:')) {
    const img = uploaded.get(value.slice(2)) ?? '';
    return RASTER_DATA.test(img) ? img : '';
  }
  return value;
}

// A quoted CSS url(); quotes, backslashes and line breaks are escaped so the address stays one
// string whatever it holds.
export function cssUrl(address: string): string {
  return `url("${address.replace(/["\\\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}")`;
}

export function coverBackground(value: string, fallback?: string): CSSProperties {
  const url = coverUrl(value);
  if (!url) return fallback ? { background: fallback } : {};
  return {
    backgroundImage: cssUrl(url),
    backgroundPosition: 'center',
    backgroundSize: 'cover',
    backgroundRepeat: 'no-repeat',
  };
}

export function useCover(boardId: Id | null): string {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!boardId) return;
    const on = (e: Event) => {
      const d = (e as CustomEvent).detail;
      if (d === boardId || d === '*') setTick((t) => t + 1);
    };
    window.addEventListener(COVER_EVENT, on);
    return () => window.removeEventListener(COVER_EVENT, on);
  }, [boardId]);
  return boardId ? getCover(boardId) : '';
}

// ---- uploaded images in the browser database

let opened: Promise<IDBDatabase> | null = null;

// One connection kept for the page: each opening costs a round trip that a busy start-up
// stretches. A deletion elsewhere (signing out wipes the database) closes it.
function openDb(): Promise<IDBDatabase> {
  if (opened) return opened;
  const mine: Promise<IDBDatabase> = new Promise((ok, fail) => {
    const req = indexedDB.open(DB_NAME, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(STORE);
    req.onsuccess = () => {
      const db = req.result;
      const forget = () => {
        db.close();
        if (opened === mine) opened = null;
      };
      db.onversionchange = forget;
      db.onclose = forget;
      ok(db);
    };
    req.onerror = () => fail(req.error);
  });
  opened = mine;
  mine.catch(() => {
    if (opened === mine) opened = null;
  });
  return mine;
}

// All in one transaction: opening the database and committing cost far more than the puts.
async function putImages(pictures: ReadonlyMap<Id, string>): Promise<void> {
  if (pictures.size === 0) return;
  const db = await openDb();
  await new Promise<void>((ok, fail) => {
    const tx = db.transaction(STORE, 'readwrite');
    const store = tx.objectStore(STORE);
    for (const [boardId, data] of pictures) store.put(data, boardId);
    tx.oncomplete = () => ok();
    tx.onerror = () => fail(tx.error);
    tx.onabort = () => fail(tx.error);
  });
}

function putImage(boardId: Id, data: string): Promise<void> {
  return putImages(new Map([[boardId, data]]));
}

let loading: Promise<void> | null = null;

/** Reads every uploaded image into memory once; then tells every cover to redraw. */
export function loadUploadedCovers(): Promise<void> {
  loading ??= (async () => {
    try {
      const db = await openDb();
      await new Promise<void>((ok) => {
        const req = db.transaction(STORE, 'readonly').objectStore(STORE).openCursor();
        req.onsuccess = () => {
          const cur = req.result;
          if (!cur) return ok();
          if (typeof cur.value === 'string') uploaded.set(String(cur.key), cur.value);
          cur.continue();
        };
        req.onerror = () => ok();
      });
    } catch {
      // no database: uploaded covers show as none until uploaded again
    }
    announce('*');
  })();
  return loading;
}

/** The uploaded pictures in memory, by board. */
export function uploadedCovers(): ReadonlyMap<Id, string> {
  return uploaded;
}

/**
 * Keeps a picture read back from elsewhere as the board's upload, and redraws its cover; false
 * (and nothing kept) for anything but a raster picture.
 */
export async function keepUploadedCover(boardId: Id, data: string): Promise<boolean> {
  if (!(await keepImage(boardId, data))) return false;
  announce(boardId);
  return true;
}

async function keepImage(boardId: Id, data: string): Promise<boolean> {
  return (await keepImages(new Map([[boardId, data]]))).has(boardId);
}

/** Keeps the raster pictures among those given; answers the boards whose picture was kept. */
async function keepImages(pictures: ReadonlyMap<Id, string>): Promise<Set<Id>> {
  const rasters = new Map([...pictures].filter(([, data]) => RASTER_DATA.test(data)));
  for (const [boardId, data] of rasters) uploaded.set(boardId, data);
  await putImages(rasters).catch(() => {
    // the memory copies still serve this page
  });
  return new Set(rasters.keys());
}

/**
 * What the team server's cover sync reads and writes of the covers kept here. Its writes are
 * quiet: the sync announces them all at once with `changed`.
 */
export const localCovers = {
  ready: loadUploadedCovers,
  get(boardId: Id): string | null {
    try {
      return localStorage.getItem(KEY + boardId);
    } catch {
      return null;
    }
  },
  put: writeCover,
  remove(boardId: Id): void {
    try {
      localStorage.removeItem(KEY + boardId);
    } catch {
      // nothing stored, nothing to remove
    }
  },
  boards(): Id[] {
    const out: Id[] = [];
    try {
      for (let i = 0; i < localStorage.length; i++) {
        const key = localStorage.key(i);
        if (key?.startsWith(KEY)) out.push(key.slice(KEY.length));
      }
    } catch {
      // no storage: no covers
    }
    return out;
  },
  image: (boardId: Id): string | undefined => uploaded.get(boardId),
  keepImages,
  changed: (): void => announce('*'),
};

export const NOT_AN_IMAGE = 'That file is not an image this app can read.';
export const MAX_WIDTH = 1800;
export const MAX_CHARS = 1_400_000;

/** The size an image is drawn at: at most 1800 wide, height in proportion. */
export function scaledSize(w: number, h: number): { w: number; h: number } {
  if (w <= MAX_WIDTH) return { w, h };
  return { w: MAX_WIDTH, h: Math.round((h * MAX_WIDTH) / w) };
}

/** Encodes at 0.85, stepping the quality down by 0.1 while too long, never below 0.35. */
export function encodeWithin(encode: (quality: number) => string): string {
  let q = 0.85;
  let out = encode(q);
  while (out.length > MAX_CHARS && q > 0.35 + 1e-9) {
    q = Math.round((q - 0.1) * 100) / 100;
    out = encode(q);
  }
  return out;
}

function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((ok, fail) => {
    const r = new FileReader();
    r.onload = () => ok(String(r.result));
    r.onerror = () => fail(new Error(NOT_AN_IMAGE));
    r.readAsDataURL(file);
  });
}

function decode(src: string): Promise<HTMLImageElement> {
  return new Promise((ok, fail) => {
    const img = new Image();
    img.onload = () => ok(img);
    img.onerror = () => fail(new Error(NOT_AN_IMAGE));
    img.src = src;
  });
}

/** Scales and re-encodes the picture as JPEG, keeps it, and makes it the board's cover. */
export async function uploadCover(boardId: Id, file: Blob): Promise<boolean> {
  const img = await decode(await readAsDataUrl(file)).catch(() => {
    throw new Error(NOT_AN_IMAGE);
  });
  if (!img.naturalWidth || !img.naturalHeight) throw new Error(NOT_AN_IMAGE);
  const size = scaledSize(img.naturalWidth, img.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = size.w;
  canvas.height = size.h;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(NOT_AN_IMAGE);
  ctx.drawImage(img, 0, 0, size.w, size.h);
  const data = encodeWithin((q) => canvas.toDataURL('image/jpeg', q));
  uploaded.set(boardId, data);
  await putImage(boardId, data).catch(() => {
    // the memory copy still serves this page
  });
  return setCover(boardId, `u:${boardId}`);
}
