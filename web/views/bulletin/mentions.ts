// @-mentions in a task update: what is being typed after "@", the pick that completes it, and
// which picked people are still named when the update is posted.

export interface Named {
  id: string;
  name: string;
}

/** The text between the last "@" before the caret and the caret, when it has no blank or "@". */
export function mentionQuery(text: string, caret: number): { at: number; query: string } | null {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf('@');
  if (at < 0) return null;
  const query = before.slice(at + 1);
  return /[\s@]/.test(query) ? null : { at, query };
}

export function mentionOffers(people: Named[], query: string): Named[] {
  const q = query.toLowerCase();
  return people.filter((p) => p.name.toLowerCase().includes(q)).slice(0, 6);
}

/** Replaces the typed part with "@" + name + a blank; answers the new text and caret. */
export function applyMention(text: string, caret: number, at: number, name: string) {
  const inserted = '@' + name + ' ';
  return { text: text.slice(0, at) + inserted + text.slice(caret), caret: at + inserted.length };
}

export function mentionedIds(text: string, picked: Named[]): string[] {
  const ids = picked.filter((p) => text.includes('@' + p.name)).map((p) => p.id);
  return [...new Set(ids)];
}
