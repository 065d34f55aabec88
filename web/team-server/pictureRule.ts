// Which pictures a page may show: inline images, the page's own blobs, https, or files of the
// team server itself. Anything else (plain http elsewhere, javascript:, relative paths) shows
// initials instead, so that a stored address cannot make the page call out.

import { server_base } from './serverAddress';

export function safe_picture(src: string | null | undefined): string | null {
  const s = (src ?? '').trim();
  if (s === '') return null;
  if (/^data:image\//i.test(s) || /^blob:/i.test(s) || /^https:\/\//i.test(s)) return s;
  return s.startsWith(server_base() + '/') ? s : null;
}
