// Event streams open with a ticket, never with the session token: an address ends up in proxy
// logs, and an event source cannot send headers. Each (re)connection asks for a fresh ticket,
// which opens one stream once, within a minute.

import { server_base } from './serverAddress';
import { session_token } from './serverUser';

export const STREAM_TICKET_PATH = '/api/streams/ticket';

/** The stream's full address with a fresh ticket; null when not signed in or no ticket could be
 *  had (the caller tries again later, as after a failed stream). Asked for directly, not as a
 *  write of the user's: it must not count as one (the live sync drops the echo of writes). */
export async function stream_url(path: string): Promise<string | null> {
  const base = server_base();
  const token = session_token();
  if (base === '' || !token) return null;
  try {
    const res = await fetch(base + STREAM_TICKET_PATH, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token },
      body: '{}',
    });
    if (!res.ok) return null;
    const reply = (await res.json()) as { ticket?: unknown } | null;
    const ticket = reply?.ticket;
    if (typeof ticket !== 'string' || ticket === '') return null;
    return base + path + '?ticket=' + encodeURIComponent(ticket);
  } catch {
    return null;
  }
}
