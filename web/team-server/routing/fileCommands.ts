// Files on the team server: uploaded from picked paths, opened from the copy kept here or
// downloaded, kept for offline use, removed. A server file's reference is "srv:" + its id.

import { download_server_file } from '../downloads';
import { is_offline } from '../reachability';
import { ServerError } from '../serverError';
import { seg, text } from './args';
import { named_board } from './boardArgs';
import { offline_files } from './offlineFiles';
import type { RouteGroup } from './route';

export const LAPTOP_ONLY_TEXT =
  'This file was attached on one laptop only, before the project moved to the server. Please attach it again.';
export const NOT_KEPT_TEXT =
  "This file isn't saved on this computer, so it can't be opened offline. Next time you're connected, open it once or switch on Keep offline in Files.";
export const ONLY_SERVER_FILES_TEXT = 'Only files stored on the team server can be kept offline.';
export const CONNECT_TO_KEEP_TEXT =
  'Connect to the team server to download this file for offline use.';
export const ATTACH_NEEDS_HOST_TEXT = 'Attachments need the desktop app.';

const PREFIX = 'srv:';
const file_id = (rel: unknown): string | null => {
  const r = text(rel);
  return r.startsWith(PREFIX) ? r.slice(PREFIX.length) : null;
};

// The host's own commands, called past the routing: they read and open files on this computer.
function host_invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> | null {
  const host = typeof window !== 'undefined' ? window.__VELORA_HOST__ : undefined;
  return host ? host.invoke(cmd, args) : null;
}

/** Opens a downloaded file: the desktop opens it with its program; a browser downloads it. */
export async function hand_file_to_user(name: string, data: string): Promise<void> {
  const opened = host_invoke('open_server_file', { name, data });
  if (opened) {
    await opened;
    return;
  }
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  const url = URL.createObjectURL(new Blob([bytes]));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
  window.dispatchEvent(
    new CustomEvent('velora:file-opened', { detail: { name, bytes: bytes.length } }),
  );
}

async function download(fileId: string, notKept: string) {
  try {
    return await download_server_file(fileId);
  } catch (e) {
    if (e instanceof ServerError && e.status === 0) throw new ServerError(notKept, 0);
    throw e;
  }
}

export const fileCommands: RouteGroup = {
  attach_files: async (args, send) => {
    const boardId = named_board(args) ?? '';
    const srcs = Array.isArray(args.srcs) ? args.srcs : [];
    const replies: unknown[] = [];
    for (const path of srcs) {
      const read = host_invoke('read_attachment_source', { path });
      if (!read) throw new ServerError(ATTACH_NEEDS_HOST_TEXT, 400);
      const file = (await read) as { name?: unknown; data?: unknown } | null;
      replies.push(
        await send('POST', `/api/boards/${seg(boardId)}/files`, {
          name: text(file?.name),
          data: text(file?.data),
        }),
      );
    }
    return replies;
  },
  remove_attachment: async (args, send) => {
    const id = file_id(args.rel);
    if (id === null) return;
    await send('DELETE', `/api/files/${seg(id)}`);
    await offline_files().drop(id);
  },
  open_attachment: async (args) => {
    const id = file_id(args.rel);
    if (id === null) throw new ServerError(LAPTOP_ONLY_TEXT, 404);
    let file = await offline_files().read(id);
    if (!file) {
      if (is_offline()) throw new ServerError(NOT_KEPT_TEXT, 0);
      file = await download(id, NOT_KEPT_TEXT);
      await offline_files().store(id, file, false, named_board(args));
    }
    await hand_file_to_user(file.name, file.data);
  },
  keep_file_offline: async (args) => {
    const id = file_id(args.rel);
    if (id === null) throw new ServerError(ONLY_SERVER_FILES_TEXT, 400);
    const files = offline_files();
    if (args.on === false || args.on === 0) {
      await files.drop(id);
      return { offline: false };
    }
    if (await files.read(id)) {
      await files.pin(id, true);
      return { offline: true };
    }
    if (is_offline()) throw new ServerError(CONNECT_TO_KEEP_TEXT, 0);
    await files.store(id, await download_server_file(id), true, named_board(args));
    return { offline: true };
  },
};
