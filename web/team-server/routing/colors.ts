// People's colours and initials, the same on every computer for the same person.

export const PERSON_PALETTE = [
  '#2563EB',
  '#DB2777',
  '#059669',
  '#D97706',
  '#7C3AED',
  '#0891B2',
  '#DC2626',
  '#65A30D',
  '#C026D3',
  '#0D9488',
  '#EA580C',
  '#4F46E5',
] as const;

/** 32-bit FNV-1a over the UTF-16 code units. */
function fnv1a(s: string): number {
  let h = 2166136261;
  for (let i = 0; i < s.length; i++) {
    h ^= s.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

export function hashed_color(text: string): string {
  return PERSON_PALETTE[fnv1a(text === '' ? '?' : text) % PERSON_PALETTE.length];
}

// Colours every person once had by default: they say nothing about the person.
const OLD_DEFAULTS = new Set(['#6c5ce7', '#56c271']);

export function person_color(person: { id?: unknown; color?: unknown }): string {
  const own = typeof person.color === 'string' ? person.color.trim() : '';
  if (own !== '' && !OLD_DEFAULTS.has(own.toLowerCase())) return own;
  return hashed_color(person.id === null || person.id === undefined ? '' : String(person.id));
}

/** The first letters of the first and last words, upper-cased; "?" for no name. */
export function initials(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const first = (w: string) => Array.from(w)[0] ?? '';
  const letters = words.length === 1 ? first(words[0]) : first(words[0]) + first(words.at(-1)!);
  return letters.toUpperCase();
}
