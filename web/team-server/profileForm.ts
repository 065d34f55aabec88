// The account page's profile form: what a save sends, the picture's checks and square crop, and
// the two-factor status line.

import type { MfaStatus } from './secondStep';

export interface ProfileFields {
  name: string;
  job_title: string;
  phone: string;
  dob: string;
  bio: string;
}

/** The PATCH body: trimmed fields, and the picture only when it was changed or removed. */
export function profile_body(f: ProfileFields, pendingPicture: string | null) {
  return {
    name: f.name.trim(),
    job_title: f.job_title.trim(),
    phone: f.phone.trim(),
    dob: f.dob.trim(),
    bio: f.bio.trim(),
    ...(pendingPicture === null ? {} : { avatar: pendingPicture }),
    profile_done: true,
  };
}

export const PICTURE_TYPE_REFUSAL = 'Choose a PNG, JPEG or WebP image.';

export function picture_type_ok(type: string): boolean {
  return /^image\/(png|jpeg|jpg|webp)$/i.test(type);
}

/** The largest centred square of an image: where to cut it from. */
export function centred_square(width: number, height: number) {
  const side = Math.min(width, height);
  return { sx: (width - side) / 2, sy: (height - side) / 2, side };
}

export function mfa_status_line(s: MfaStatus | null): string {
  if (!s) return 'Checking…';
  if (!s.enabled) return 'Off. This account signs in with a password only.';
  const method = s.method === 'totp' ? 'authenticator app' : s.method;
  return 'On — ' + method + '. ' + s.recovery_remaining + ' recovery code(s) left.';
}

/** The two-factor buttons need a code of at least 6 characters. */
export const mfa_code_ready = (code: string) => code.trim().length >= 6;

export interface CompletionFields {
  job_title: string;
  phone: string;
  dob: string;
  bio: string;
}

/** What the gate's profile form sends: only the fields filled in, trimmed. */
export function profile_completion_body(f: CompletionFields): Partial<CompletionFields> {
  const body: Partial<CompletionFields> = {};
  for (const key of ['job_title', 'phone', 'dob', 'bio'] as const) {
    const value = f[key].trim();
    if (value) body[key] = value;
  }
  return body;
}
