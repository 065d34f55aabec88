// Pure parts of the sidebar: the project avatar, menu placement, names, and the locally kept
// favourites, folders and project details.
import type { Board, Id } from '../../board/types';

const AVATAR_COLOURS = [
  '#56C271',
  '#FBBF24',
  '#22D3EE',
  '#A78BFA',
  '#F472B6',
  '#60A5FA',
  '#FB923C',
  '#34D399',
];

export function projectAvatarColor(board: Pick<Board, 'id' | 'name' | 'color'>): string {
  const own = (board.color ?? '').trim();
  if (/^#[0-9a-f]{3,8}$/i.test(own)) return own;
  const key = board.id || board.name || '';
  let h = 0;
  for (let i = 0; i < key.length; i++) h = (Math.imul(h, 31) + key.charCodeAt(i)) | 0;
  return AVATAR_COLOURS[Math.abs(h) % 8];
}

export function avatarLetter(name: string): string {
  const t = (name ?? '').trim();
  return t ? t.charAt(0).toUpperCase() : '?';
}

export const MENU_WIDTH = 244;
export const MENU_MARGIN = 8;

export interface Pt {
  x: number;
  y: number;
}

export interface Viewport {
  width: number;
  height: number;
}

// A menu of `entries` rows at a point, kept 8 px inside every edge of the window.
export function placeMenu(pt: Pt, entries: number, win: Viewport): Pt {
  const height = 40 + 46 * entries;
  const maxX = win.width - MENU_WIDTH - MENU_MARGIN;
  const maxY = win.height - height - MENU_MARGIN;
  return {
    x: Math.max(MENU_MARGIN, Math.min(pt.x, maxX)),
    y: Math.max(MENU_MARGIN, Math.min(pt.y, maxY)),
  };
}

// Under a more button: its right edge minus the menu's width, 4 px below it.
export function pointUnder(rect: { right: number; bottom: number }): Pt {
  return { x: rect.right - MENU_WIDTH, y: rect.bottom + 4 };
}

export const ADD_MENU_WIDTH = 288;
export const ADD_MENU_HEIGHT = 254;
const ADD_MENU_MARGIN = 12;

// The add menu opens beside its button, 12 px inside the window's edges.
export function placeAddMenu(
  button: { right: number; top: number },
  win: Viewport,
): Pt & { maxHeight: number } {
  const maxHeight = Math.min(ADD_MENU_HEIGHT, win.height - 2 * ADD_MENU_MARGIN);
  const x = Math.max(
    ADD_MENU_MARGIN,
    Math.min(button.right + 6, win.width - ADD_MENU_WIDTH - ADD_MENU_MARGIN),
  );
  const y = Math.max(
    ADD_MENU_MARGIN,
    Math.min(button.top, win.height - maxHeight - ADD_MENU_MARGIN),
  );
  return { x, y, maxHeight };
}

export const curly = (name: string) => `“${name}”`;

export const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

// Another board of the workspace already called that (trimmed, case-insensitive).
export function nameTaken(
  boards: Pick<Board, 'id' | 'name'>[],
  name: string,
  exceptId?: Id,
): boolean {
  return boards.some((b) => b.id !== exceptId && sameName(b.name, name));
}

export function duplicateProjectText(name: string): string {
  return `This workspace already has a project named ${curly(name)}`;
}

export function badgeText(n: number): string {
  if (!n || n <= 0) return '';
  return n > 99 ? '99+' : String(n);
}

// ---- local keys

function read<T>(key: string, fallback: T, ok: (v: unknown) => boolean): T {
  try {
    const raw = localStorage.getItem(key);
    if (raw === null) return fallback;
    const v: unknown = JSON.parse(raw);
    return ok(v) ? (v as T) : fallback;
  } catch {
    return fallback;
  }
}

function write(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage unavailable: kept for this page only
  }
}

const isPlainObject = (v: unknown) => typeof v === 'object' && v !== null && !Array.isArray(v);

export function readFavourites(): Id[] {
  const list = read<unknown[]>('velora.favourites', [], Array.isArray);
  const out: Id[] = [];
  for (const v of list) if (typeof v === 'string' && v && !out.includes(v)) out.push(v);
  return out;
}

export function writeFavourites(ids: Id[]): void {
  write('velora.favourites', ids);
}

// Adds at the end or removes; answers the new list.
export function toggleFavourite(ids: Id[], id: Id): Id[] {
  return ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id];
}

// Drops favourites whose board no longer exists, once the full board list is known.
export function pruneFavourites(ids: Id[], known: Pick<Board, 'id'>[]): Id[] {
  const live = new Set(known.map((b) => b.id));
  return ids.filter((id) => live.has(id));
}

export interface Folder {
  id: string;
  name: string;
  color?: string;
  ws?: string;
}

export function readFolders(): Folder[] {
  const list = read<unknown[]>('velora.folders', [], Array.isArray);
  return list.filter(
    (f): f is Folder =>
      isPlainObject(f) &&
      typeof (f as Folder).id === 'string' &&
      typeof (f as Folder).name === 'string',
  );
}

export function writeFolders(folders: Folder[]): void {
  write('velora.folders', folders);
}

export function newFolderId(now = Date.now()): string {
  return 'f' + now.toString(36);
}

export type Assignments = Record<Id, string>;

export function readAssignments(): Assignments {
  return read<Assignments>('velora.folder-assign', {}, isPlainObject);
}

export function writeAssignments(a: Assignments): void {
  write('velora.folder-assign', a);
}

export function readFoldersOpen(): Record<string, boolean> {
  return read<Record<string, boolean>>('velora.folders-open', {}, isPlainObject);
}

export function writeFoldersOpen(open: Record<string, boolean>): void {
  write('velora.folders-open', open);
}

export function readSections(): Record<string, boolean> {
  return read<Record<string, boolean>>(
    'velora.sb-sections',
    { projects: true, tasks: true, spaces: true },
    isPlainObject,
  );
}

export function writeSections(s: Record<string, boolean>): void {
  write('velora.sb-sections', s);
}

export interface ProjMeta {
  description?: string;
  color?: string;
  start?: string;
}

export function readProjMeta(): Record<Id, ProjMeta> {
  return read<Record<Id, ProjMeta>>('velora.proj-meta', {}, isPlainObject);
}

export function writeProjMeta(boardId: Id, meta: ProjMeta): void {
  write('velora.proj-meta', { ...readProjMeta(), [boardId]: meta });
}

export function readFlag(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeFlag(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage unavailable
  }
}

// Signed out there is no workspace: every folder shows, and boards sit in the folder they are
// assigned to when it still exists, else at the top level.
export function arrangeProjects<B extends Pick<Board, 'id'>>(
  boards: B[],
  folders: Folder[],
  assign: Assignments,
): { byFolder: Map<string, B[]>; unfiled: B[] } {
  const byFolder = new Map<string, B[]>(folders.map((f) => [f.id, []]));
  const unfiled: B[] = [];
  for (const b of boards) {
    const f = assign[b.id];
    const list = f ? byFolder.get(f) : undefined;
    if (list) list.push(b);
    else unfiled.push(b);
  }
  return { byFolder, unfiled };
}

export const FOLDER_COLOURS: { name: string; color: string }[] = [
  { name: 'Default', color: '' },
  { name: 'Red', color: '#E5484D' },
  { name: 'Orange', color: '#F76808' },
  { name: 'Amber', color: '#F5A524' },
  { name: 'Green', color: '#46A758' },
  { name: 'Teal', color: '#12A594' },
  { name: 'Blue', color: '#0091FF' },
  { name: 'Indigo', color: '#3E63DD' },
  { name: 'Purple', color: '#8E4EC6' },
  { name: 'Pink', color: '#D6409F' },
  { name: 'Brown', color: '#AD7F58' },
  { name: 'Slate', color: '#8B8D98' },
  { name: 'Charcoal', color: '#1C2024' },
];

export const folderIconColour = (f: Folder) => f.color || '#FBBF24';
