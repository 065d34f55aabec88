// Server files kept on this computer: sealed in the `files` store, listed in the file index,
// unpinned ones trimmed oldest-used first beyond 200 MiB.

import type { OfflineFile, OfflineFileStore } from '../routing/offlineFiles';
import { base64_size } from './records';
import {
  file_index,
  fire,
  persist,
  read_file_record,
  save_file_index,
  wait_offline_load,
  type OfflineFileEntry,
} from './offlineState';

export const FILES_LIMIT_BYTES = 209_715_200;

function changed(): void {
  save_file_index();
  fire('velora:offline-files');
}

function remove(id: string): void {
  delete file_index[id];
  persist('files', id, undefined);
}

/** The unpinned files to remove, oldest used first, until the rest fit under the limit. */
export function files_to_trim(entries: OfflineFileEntry[], limit = FILES_LIMIT_BYTES): string[] {
  const loose = entries.filter((f) => !f.pin).sort((a, b) => a.used - b.used);
  let total = loose.reduce((n, f) => n + f.size, 0);
  const out: string[] = [];
  for (const f of loose) {
    if (total <= limit) break;
    out.push(f.id);
    total -= f.size;
  }
  return out;
}

function trim(): void {
  for (const id of files_to_trim(Object.values(file_index))) remove(id);
}

export async function store_offline_file(
  id: string,
  name: string,
  data: string,
  pin?: boolean,
  board?: string | null,
): Promise<void> {
  await wait_offline_load();
  persist('files', id, { name, data });
  const old = file_index[id];
  const now = Date.now();
  file_index[id] = {
    id,
    name,
    size: base64_size(data),
    at: old?.at ?? now,
    used: now,
    pin: pin ?? old?.pin ?? false,
    board: board ?? old?.board ?? null,
  };
  trim();
  changed();
}

export async function read_offline_file(id: string): Promise<OfflineFile | null> {
  await wait_offline_load();
  const entry = file_index[id];
  if (!entry) return null;
  const rec = (await read_file_record(id)) as Partial<OfflineFile> | undefined;
  if (!rec || typeof rec.data !== 'string') {
    delete file_index[id];
    changed();
    return null;
  }
  entry.used = Date.now();
  save_file_index();
  return { name: String(rec.name ?? entry.name), data: rec.data };
}

export async function pin_offline_file(id: string, on: boolean): Promise<void> {
  await wait_offline_load();
  const entry = file_index[id];
  if (!entry) return;
  entry.pin = on;
  if (!on) trim();
  changed();
}

export async function drop_offline_file(id: string): Promise<void> {
  await wait_offline_load();
  if (!file_index[id]) return;
  remove(id);
  changed();
}

export const offline_file_entry = (id: string): OfflineFileEntry | null => file_index[id] ?? null;

export const offline_file_entries = (): OfflineFileEntry[] => Object.values(file_index);

export async function clear_offline_files(all: boolean): Promise<number> {
  await wait_offline_load();
  const gone = Object.values(file_index).filter((f) => all || !f.pin);
  for (const f of gone) remove(f.id);
  if (gone.length > 0) changed();
  return gone.length;
}

/** The routing's kept-files store, backed by this one. */
export const sealed_offline_files: OfflineFileStore = {
  read: read_offline_file,
  store: (id, file, pin, board) => store_offline_file(id, file.name, file.data, pin, board),
  pin: pin_offline_file,
  drop: drop_offline_file,
};
