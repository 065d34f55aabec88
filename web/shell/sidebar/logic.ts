// Pure parts of the sidebar: the project avatar, menu placement, names, and the locally kept
// favourites, folders and project details.
import { firstGrapheme } from '../../board/initials';
import type { Board, Id } from '../../board/types';
import { isPlainObject, readLocal, writeLocal } from '../../ui/navigation/localKeys';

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
  return t ? firstGrapheme(t).toUpperCase() : '?';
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

export function readFavourites(): Id[] {
  const list = readLocal<unknown[]>('velora.favourites', [], Array.isArray);
  const out: Id[] = [];
  for (const v of list) if (typeof v === 'string' && v && !out.includes(v)) out.push(v);
  return out;
}

export function writeFavourites(ids: Id[]): void {
  writeLocal('velora.favourites', ids);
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
  const list = readLocal<unknown[]>('velora.folders', [], Array.isArray);
  return list.filter(
    (f): f is Folder =>
      isPlainObject(f) &&
      typeof (f as Folder).id === 'string' &&
      typeof (f as Folder).name === 'string',
  );
}

export function writeFolders(folders: Folder[]): void {
  writeLocal('velora.folders', folders);
}

export function newFolderId(now = Date.now()): string {
  return 'f' + now.toString(36);
}

export type Assignments = Record<Id, string>;

export function readAssignments(): Assignments {
  return readLocal<Assignments>('velora.folder-assign', {}, isPlainObject);
}

export function writeAssignments(a: Assignments): void {
  writeLocal('velora.folder-assign', a);
}

export function readFoldersOpen(): Record<string, boolean> {
  return readLocal<Record<string, boolean>>('velora.folders-open', {}, isPlainObject);
}

export function writeFoldersOpen(open: Record<string, boolean>): void {
  writeLocal('velora.folders-open', open);
}

export function readSections(): Record<string, boolean> {
  return readLocal<Record<string, boolean>>(
    'velora.sb-sections',
    { projects: true, tasks: true, spaces: true },
    isPlainObject,
  );
}

export function writeSections(s: Record<string, boolean>): void {
  writeLocal('velora.sb-sections', s);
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
