// What the user menu shows of a person: initials, the first name, the line under the name.
import { graphemes } from '../../board/initials';
import { is_admin_user, is_owner_user, type ServerUser } from '../../team-server/serverTransport';
import type { Theme } from '../../ui/themes';

const PARTS = /[\s@._-]+/;

/**
 * Two letters for an avatar: the first letters of the first two parts of the name, or the first
 * two letters of a name of one part. A user without a name is named by the e-mail's first part.
 */
export function menuInitials(name: string, email: string): string {
  const source = name.trim() || email.trim().split('@')[0];
  const parts = source.split(PARTS).filter(Boolean);
  if (parts.length === 0) return '?';
  const letters =
    parts.length === 1
      ? graphemes(parts[0]).slice(0, 2)
      : parts.slice(0, 2).map((p) => graphemes(p)[0]);
  return letters.join('').toUpperCase();
}

export function firstWord(user: ServerUser): string {
  return (user.name.trim() || user.email).split(/\s+/)[0];
}

export function signedInAs(user: ServerUser): string {
  return 'Signed in as ' + (user.name.trim() || user.email);
}

/** The e-mail line, marked for team administrators: the owner by the name the People tab gives
 *  the role, so one person is not "Admin" here and "Owner" there. */
export function emailLine(user: ServerUser): string {
  if (is_owner_user(user)) return user.email + ' · Owner';
  return user.email + (is_admin_user(user) ? ' · Admin' : '');
}

/** A theme's swatch: its sidebar, brand and accent colours in three bands at 135°. */
export function swatchBackground(theme: Theme): string {
  const [, sidebar, brand, , , accent] = theme.preview;
  return `linear-gradient(135deg, ${sidebar} 0% 45%, ${brand} 45% 72%, ${accent} 72% 100%)`;
}
