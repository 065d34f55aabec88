// Reading what a user types into a number, date or link cell. A text that cannot be read gives
// the reason to show in the editor, and the cell keeps its old value.
import { formatDate, type DateFormat } from './prefs';
import { MONTH_NAMES as MONTHS } from '../board/months';

export type Read<T> = { value: T } | { error: string };

/** A plain number: an optional sign, digits with commas only as thousands separators, an
 *  optional decimal part. Blank clears the cell. */
export function readNumber(text: string): Read<number | null> {
  const t = text.trim();
  if (t === '') return { value: null };
  const m = /^([+-]?)(\d{1,3}(?:,\d{3})+|\d*)(?:\.(\d+))?$/.exec(t);
  if (m && (m[2] !== '' || m[3] !== undefined)) {
    const n = Number(`${m[1]}${m[2].replace(/,/g, '') || '0'}.${m[3] ?? '0'}`);
    if (Number.isFinite(n)) return { value: n };
  }
  return { error: `“${t}” is not a number. Type digits only, such as 1234.5.` };
}

/** A day typed in the user's date format (separators -, / or . or none), as local midnight. */
export function readDate(text: string, format: DateFormat): Read<number | null> {
  const t = text.trim();
  if (t === '') return { value: null };
  const hint = `Type the date as ${format}.`;
  let y: number, mo: number, d: number;
  let m = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$/.exec(t);
  if (m) [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  else if ((m = /^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})$/.exec(t))) {
    [d, mo, y] = [Number(m[1]), Number(m[2]), Number(m[3])];
  } else if (/^\d{8}$/.test(t)) {
    if (format === 'YYYY-MM-DD') [y, mo, d] = [+t.slice(0, 4), +t.slice(4, 6), +t.slice(6, 8)];
    else [d, mo, y] = [+t.slice(0, 2), +t.slice(2, 4), +t.slice(4, 8)];
  } else {
    return { error: `“${t}” is not a date. ${hint}` };
  }
  if (y < 1000 || mo < 1 || mo > 12) return { error: `“${t}” is not a date. ${hint}` };
  const days = new Date(y, mo, 0).getDate();
  if (d < 1 || d > days) {
    return { error: `${MONTHS[mo - 1]} ${y} has no day ${d}. ${hint}` };
  }
  const at = new Date(2000, 0, 1);
  at.setFullYear(y, mo - 1, d);
  at.setHours(0, 0, 0, 0);
  return { value: at.getTime() };
}

/** A typed day that may not fall before `min`, the start of the range it ends (null: none). */
export function readDateFrom(
  text: string,
  format: DateFormat,
  min: number | null,
): Read<number | null> {
  const r = readDate(text, format);
  if ('error' in r || r.value === null || min === null || r.value >= min) return r;
  return {
    error: `${formatDate(r.value, format)} is before the start date, ${formatDate(min, format)}. Type a later date.`,
  };
}

const ACCEPTED_SCHEME = /^(https?:\/\/|mailto:|tel:)/i;
const ANY_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
// A host with at least one dot, then an optional port and path, and no blanks anywhere.
const BARE_HOST =
  /^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9-]+)+(?::\d+)?(?:[/?#]\S*)?$/;

/** A link the link rules open: a web, mail or phone address, or a host with a dot. */
export function readLink(text: string): Read<string | null> {
  const t = text.trim();
  if (t === '') return { value: null };
  if (!/\s/.test(t)) {
    const rest = t.replace(ACCEPTED_SCHEME, '');
    if (rest !== t && rest !== '') return { value: t };
    if (!ANY_SCHEME.test(t) && BARE_HOST.test(t)) return { value: t };
  }
  return {
    error: `“${t}” is not a link. Start it with https://, mailto: or tel:, or type a web address such as example.com.`,
  };
}
