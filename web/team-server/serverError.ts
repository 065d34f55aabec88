// The one failure type of every team-server call. Status 0 means no answer: a network failure,
// a time-out or a refusal made before anything was sent.

export class ServerError extends Error {
  readonly status: number;
  readonly body: unknown;

  constructor(message: string, status: number, body: unknown = null) {
    super(message);
    this.name = 'ServerError';
    this.status = status;
    this.body = body;
  }
}

const NO_CONNECTION_WORDS = ['cannot reach', 'failed to fetch', 'networkerror', 'load failed'];

/** True for an error that means "no connection" rather than a refusal by the server. */
export function is_network_error(e: unknown): boolean {
  if (e instanceof ServerError && e.status === 0) return true;
  const text = (e instanceof Error ? e.message : String(e ?? '')).toLowerCase();
  return NO_CONNECTION_WORDS.some((w) => text.includes(w));
}

/** Statuses of a server whose storage takes no writes: 507 full, 503 unable to write (503 is
 *  also a busy server). Nothing was saved, and the same request may succeed later. */
export const STORAGE_FULL_STATUS = 507;
const TRY_LATER_STATUSES = [503, STORAGE_FULL_STATUS];

/** True for a refusal that saved nothing and that the same request may pass later: a server
 *  whose storage is full or cannot be written, or one too busy to answer. */
export function is_try_later_error(e: unknown): boolean {
  return e instanceof ServerError && TRY_LATER_STATUSES.includes(e.status);
}

/** The sentence for a failed answer without the server's own (a proxy's page, say). */
export function status_text(status: number): string {
  if (status === STORAGE_FULL_STATUS) {
    return "The server's storage is full, so nothing was saved. Ask your administrator to free space on the server.";
  }
  if (status === 503)
    return 'The server cannot take changes right now, so nothing was saved. Try again in a moment.';
  return 'Server error ' + status;
}

/** The text of a failed fetch, or of a time-out. */
export function failure_text(e: unknown, timedOut: boolean): string {
  if (timedOut) return 'Failed to fetch (timed out)';
  if (e instanceof Error) return e.message;
  return typeof e === 'string' ? e : '';
}

/** The reply's own message, else its error, else the fallback. */
export function reply_message(body: unknown, fallback: string): string {
  if (body && typeof body === 'object') {
    const b = body as { message?: unknown; error?: unknown };
    if (typeof b.message === 'string' && b.message !== '') return b.message;
    if (typeof b.error === 'string' && b.error !== '') return b.error;
  }
  return fallback;
}
