// @-mentions in a text being written: the name being typed at the caret, the people offered for
// it, the pick that completes it, and who a text as sent names. Pure, so that chat, the chat dock
// and comments all follow one rule.

export interface Mentionable {
  id: string;
  name: string;
  email?: string;
}

export const MAX_OFFERS = 6;

/** The "@" being completed at the caret: one at the start or after a blank, followed by letters,
 * digits, blanks, ".", "'" or "-" up to the caret. Its position and the text typed after it. */
export function mentionAt(text: string, caret: number): { at: number; query: string } | null {
  const m = /(?:^|\s)@([\p{L}\p{N} .'-]*)$/u.exec(text.slice(0, caret));
  if (!m) return null;
  return { at: caret - m[1].length - 1, query: m[1] };
}

/** Up to six people other than `me` whose name or e-mail address holds the query, any case. */
export function mentionOffers<T extends Mentionable>(people: T[], me: string, query: string): T[] {
  const q = query.toLowerCase();
  return people
    .filter(
      (p) =>
        p.id !== me &&
        p.name !== '' &&
        (p.name.toLowerCase().includes(q) || (p.email ?? '').toLowerCase().includes(q)),
    )
    .slice(0, MAX_OFFERS);
}

/** The text with the "@query" before the caret replaced by "@" + name + a blank, and the caret
 * just after that blank. */
export function pickMention(
  text: string,
  caret: number,
  at: number,
  name: string,
): { text: string; caret: number } {
  const inserted = '@' + name + ' ';
  return { text: text.slice(0, at) + inserted + text.slice(caret), caret: at + inserted.length };
}

/** The ids of the picked people whose "@" + name is still in the text as sent, once each: a
 * mention deleted before sending notifies nobody. */
export function mentionedIn(text: string, picked: Mentionable[]): string[] {
  const ids: string[] = [];
  for (const p of picked) {
    if (ids.includes(p.id) || p.name === '') continue;
    const rest = new RegExp('(?:^|\\s)@' + escapeRegExp(p.name) + '(?![\\p{L}\\p{N}_])', 'u');
    if (rest.test(text)) ids.push(p.id);
  }
  return ids;
}

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}
