// What the files view shows about stored files: sizes, ages, icons, and the board's item
// attachments gathered from its files columns and its items' updates.
import type { BoardBundle, FileRef, Id, Item, Ms } from '../../board/types';

const KB = 1024;
const MB = 1024 * 1024;

export function sizeText(size: number | null | undefined): string {
  if (!size || !Number.isFinite(size) || size <= 0) return '';
  if (size < KB) return `${size} B`;
  if (size < MB) return `${Math.round(size / KB)} KB`;
  return `${(size / MB).toFixed(1)} MB`;
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const WEEK = 7 * DAY;

export function ageText(addedAt: Ms | null | undefined, now: Ms): string {
  if (addedAt === null || addedAt === undefined || !Number.isFinite(addedAt)) return '';
  const d = Math.max(0, now - addedAt);
  if (d < HOUR) return `${Math.max(1, Math.round(d / MINUTE))}m`;
  if (d < DAY) return `${Math.round(d / HOUR)}h`;
  if (d < WEEK) return `${Math.round(d / DAY)}d`;
  return `${Math.round(d / WEEK)}w`;
}

const ICONS: [string[], string][] = [
  [['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp'], '🖼'],
  [['pdf'], '📕'],
  [['xlsx', 'xls', 'csv'], '📊'],
  [['docx', 'doc', 'txt', 'md', 'rtf'], '📄'],
  [['pptx', 'ppt'], '📙'],
  [['zip', 'rar', '7z', 'gz'], '🗜'],
  [['mp4', 'mov', 'avi', 'mkv'], '🎬'],
  [['mp3', 'wav', 'm4a'], '🎵'],
];

export function fileIcon(name: string): string {
  const dot = name.lastIndexOf('.');
  const ext = dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  return ICONS.find(([exts]) => exts.includes(ext))?.[1] ?? '📎';
}

export interface Attachment extends FileRef {
  item: Item;
  column: string;
  parentName: string | null;
}

const isObj = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

function fileRefs(value: unknown): FileRef[] {
  const list = isObj(value) ? value['files'] : undefined;
  if (!Array.isArray(list)) return [];
  return list.filter(isObj).map((f) => ({
    name: typeof f['name'] === 'string' ? f['name'] : '',
    rel: typeof f['rel'] === 'string' ? f['rel'] : '',
    size: typeof f['size'] === 'number' ? f['size'] : 0,
    added_at: typeof f['added_at'] === 'number' ? f['added_at'] : 0,
  }));
}

/** A file posted with an item's update. */
export interface UpdateFile extends FileRef {
  item_id: Id;
}

/** What the backend knows of the board's stored files beyond the bundle: the files of its
 *  items' updates, and the `rel`s whose stored copy is gone. */
export interface StoredFiles {
  boardId: Id | null;
  updates: UpdateFile[];
  missing: ReadonlySet<string>;
}

export const NO_STORED: StoredFiles = { boardId: null, updates: [], missing: new Set() };

/** The answer of `list_board_files`; anything malformed is left out. */
export function storedFilesOf(boardId: Id, answer: unknown): StoredFiles {
  if (!isObj(answer)) return { ...NO_STORED, boardId };
  const updates = Array.isArray(answer['updates']) ? answer['updates'].filter(isObj) : [];
  const missing = Array.isArray(answer['missing']) ? answer['missing'] : [];
  return {
    boardId,
    updates: updates.flatMap((u) => {
      const [ref] = fileRefs({ files: [u] });
      return typeof u['item_id'] === 'string' && ref.rel !== ''
        ? [{ ...ref, item_id: u['item_id'] }]
        : [];
    }),
    missing: new Set(missing.filter((m): m is string => typeof m === 'string')),
  };
}

const UPDATES_COLUMN = 'Updates';

/** Every file of a live item, in a files column or on one of its updates, newest first. */
export function itemAttachments(
  bundle: BoardBundle,
  updates: readonly UpdateFile[] = [],
): Attachment[] {
  const fileCols = new Map(
    bundle.columns.filter((c) => c.type === 'files').map((c) => [c.id, c.title]),
  );
  const items = new Map(bundle.items.map((i) => [i.id, i]));
  const out: Attachment[] = [];
  const add = (ref: FileRef, itemId: Id, column: string) => {
    const item = items.get(itemId);
    if (!item || item.deleted_at !== null) return;
    const parent = item.parent_id === null ? undefined : items.get(item.parent_id);
    out.push({ ...ref, item, column, parentName: parent ? parent.name : null });
  };
  for (const cell of bundle.cells) {
    const column = fileCols.get(cell.column_id);
    if (column === undefined) continue;
    for (const ref of fileRefs(cell.value)) add(ref, cell.item_id, column);
  }
  for (const { item_id, ...ref } of updates) add(ref, item_id, UPDATES_COLUMN);
  return out.sort((a, b) => (b.added_at || 0) - (a.added_at || 0));
}

/** The files whose stored copy is still there. */
export function present<T extends FileRef>(list: readonly T[], missing: ReadonlySet<string>): T[] {
  return missing.size === 0 ? [...list] : list.filter((f) => !missing.has(f.rel));
}

export function filterAttachments(list: readonly Attachment[], search: string): Attachment[] {
  const q = search.trim().toLowerCase();
  if (q === '') return [...list];
  const has = (t: string | null) => t !== null && t.toLowerCase().includes(q);
  return list.filter((a) => has(a.name) || has(a.item.name) || has(a.parentName));
}

export function counterText(shown: readonly Attachment[], all: readonly Attachment[]): string {
  if (shown.length === all.length) {
    const total = all.reduce((n, a) => n + (a.size || 0), 0);
    const size = sizeText(total) || '0 B';
    return `${all.length} ${all.length === 1 ? 'file' : 'files'} · ${size}`;
  }
  return `${shown.length} of ${all.length}`;
}

/** The project files kept in the view's saved settings; anything malformed is left out. */
export function projectFilesOf(config: Record<string, unknown>): FileRef[] {
  return fileRefs({ files: config['projectFiles'] }).filter((f) => f.rel !== '');
}

export function pillClass(status: string): string {
  return `doc-pill s-${status.toLowerCase().replace(/\s+/g, '-')}`;
}

export function ukDate(ms: Ms): string {
  const d = new Date(ms);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}`;
}

export const uploadedText = (refs: readonly FileRef[]): string =>
  refs.length === 1 ? `${refs[0].name} uploaded` : `${refs.length} files uploaded`;
