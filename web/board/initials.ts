// Initials for avatars and tiles, cut a whole character at a time: a name that begins with an
// emoji, a flag or a letter with a combining accent keeps that character whole instead of half
// of a surrogate pair.

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/** The characters of a text as a reader counts them. */
export function graphemes(text: string): string[] {
  return Array.from(segmenter.segment(text), (s) => s.segment);
}

/** The first character of a text as a reader counts it ('' for none). */
export function firstGrapheme(text: string): string {
  for (const s of segmenter.segment(text)) return s.segment;
  return '';
}

/** The first character of each of the first two words, in capitals ('' for a blank name). */
export function initials(name: string, split: RegExp = /\s+/): string {
  return name
    .trim()
    .split(split)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => firstGrapheme(w).toUpperCase())
    .join('');
}
