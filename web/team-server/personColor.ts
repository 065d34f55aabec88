// Colours of people drawn as initials: a person's own colour, else one picked from their id or
// name, so the same person keeps the same colour on every page.

const PALETTE = [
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
];

// Colours every person once had by default; they say nothing about the person.
const OLD_DEFAULTS = ['#6c5ce7', '#56c271'];

export function hashed_color(text: string): string {
  const s = text === '' ? '?' : text;
  let h = 2166136261;
  for (let i = 0; i < s.length; i++) {
    h ^= s.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return PALETTE[h % PALETTE.length];
}

export function person_color(key: string, color?: string | null): string {
  const c = (color ?? '').trim();
  if (c === '' || OLD_DEFAULTS.includes(c.toLowerCase())) return hashed_color(key);
  return c;
}
