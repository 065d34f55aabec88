// Files fetched from the team server with the session token: one handed back as base64 for the
// offline store and the viewers, the others handed to the browser as a download.

import { mark_reachable, mark_unreachable } from './reachability';
import { server_base } from './serverAddress';
import { ServerError, failure_text } from './serverError';
import { NOT_SIGNED_IN_TEXT } from './serverRequest';
import { session_token } from './serverUser';

const NOT_CONNECTED_TEXT = 'Not connected to a team server.';

/** The quoted filename parameter of a Content-Disposition header, else "file". */
export function disposition_name(header: string | null): string {
  const m = /filename="([^"]*)"/i.exec(header ?? '');
  return m && m[1] !== '' ? m[1] : 'file';
}

export function bytes_to_base64(bytes: Uint8Array): string {
  let out = '';
  for (let i = 0; i < bytes.length; i += 32768) {
    out += String.fromCharCode(...bytes.subarray(i, i + 32768));
  }
  return btoa(out);
}

/** A person's export file name: runs of other characters become "-". */
export function export_file_name(name: string): string {
  const base = name.replace(/[^A-Za-z0-9._-]+/g, '-');
  return (base.replace(/-/g, '') === '' ? 'user' : base) + '-export.json';
}

function signed_in(): { base: string; token: string } | null {
  const base = server_base();
  const token = session_token();
  return base !== '' && token ? { base, token } : null;
}

async function authed_get(base: string, token: string, path: string): Promise<Response> {
  try {
    const res = await fetch(base + path, { headers: { Authorization: 'Bearer ' + token } });
    mark_reachable();
    return res;
  } catch (e) {
    mark_unreachable(failure_text(e, false), false);
    throw e;
  }
}

export async function download_server_file(
  fileId: string,
): Promise<{ name: string; data: string }> {
  const at = signed_in();
  if (!at) throw new ServerError(NOT_SIGNED_IN_TEXT, 401);
  let res: Response;
  try {
    res = await authed_get(at.base, at.token, '/api/files/' + encodeURIComponent(fileId));
  } catch {
    throw new ServerError('Cannot reach the team server to download this file.', 0);
  }
  if (res.status === 404)
    throw new ServerError('This file has been removed from the project.', 404);
  if (res.status === 403)
    throw new ServerError("You don't have access to this project's files.", 403);
  if (!res.ok) throw new ServerError('Download failed (' + res.status + ').', res.status);
  const data = bytes_to_base64(new Uint8Array(await res.arrayBuffer()));
  return { name: disposition_name(res.headers.get('Content-Disposition')), data };
}

function save_blob(blob: Blob, fileName: string, releaseAfterMs: number): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  a.rel = 'noopener';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), releaseAfterMs);
}

async function download(
  path: string,
  fileName: string,
  releaseAfterMs: number,
  missing: ServerError,
  failed: (status: number) => string,
): Promise<void> {
  const at = signed_in();
  if (!at) throw missing;
  let res: Response;
  try {
    res = await authed_get(at.base, at.token, path);
  } catch {
    throw new ServerError(failed(0), 0);
  }
  if (!res.ok) throw new ServerError(failed(res.status), res.status);
  save_blob(await res.blob(), fileName, releaseAfterMs);
}

export function download_to_file(path: string, fileName: string): Promise<void> {
  return download(
    path,
    fileName,
    30000,
    new ServerError(NOT_SIGNED_IN_TEXT, 401),
    () => 'The file could not be downloaded.',
  );
}

export function export_user_data(userId: string, name: string): Promise<void> {
  return download(
    '/api/admin/users/' + encodeURIComponent(userId) + '/export',
    export_file_name(name),
    1000,
    new ServerError(NOT_CONNECTED_TEXT, 0),
    (status) =>
      status === 403
        ? 'Only an administrator can export a user.'
        : 'Export failed (' + status + ').',
  );
}

export function download_server_backup(backupId: string, fileName: string): Promise<void> {
  return download(
    '/api/admin/backups/' + encodeURIComponent(backupId) + '/download',
    fileName,
    10000,
    new ServerError(NOT_CONNECTED_TEXT, 0),
    (status) =>
      status === 403
        ? 'Only an administrator can download backups.'
        : 'Download failed (' + status + ').',
  );
}
