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
