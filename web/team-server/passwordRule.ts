// The checks every password form makes before anything is sent, and how a failure reads there.

export const MIN_PASSWORD = 12;
export const PASSWORD_HINT = 'At least 12 characters.';
export const PASSWORD_TOO_SHORT =
  'Use a password of at least 12 characters. A short phrase of three or four words is stronger than a short jumble.';
export const FORCED_TOO_SHORT = 'Use at least 12 characters.';
export const PASSWORDS_DIFFER = 'The two passwords do not match.';

export const too_short = (password: string) => password.length < MIN_PASSWORD;

/** A new password and its confirmation: the length first, then the match. */
export function new_password_refusal(password: string, confirm: string): string | null {
  if (too_short(password)) return PASSWORD_TOO_SHORT;
  if (password !== confirm) return PASSWORDS_DIFFER;
  return null;
}

/** The set-up and connection forms check the match first. */
export function setup_password_refusal(password: string, confirm: string): string | null {
  if (password !== confirm) return PASSWORDS_DIFFER;
  return too_short(password) ? PASSWORD_TOO_SHORT : null;
}

export const CANNOT_REACH_THAT_SERVER =
  'Cannot reach that server. Check the address, and that the server is running.';

/** A failure as the sign-in screens show it. */
export function friendly_error_text(e: unknown): string {
  const message =
    e instanceof Error
      ? e.message
      : e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string'
        ? (e as { message: string }).message
        : typeof e === 'string'
          ? e
          : '';
  const text = message || 'Something went wrong.';
  return /failed to fetch|networkerror|load failed/i.test(text) ? CANNOT_REACH_THAT_SERVER : text;
}

/** Digits only, as the code fields keep them. */
export const digits_of = (text: string) => text.replace(/\D/g, '');
