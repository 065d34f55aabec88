// The checks of the chat and forum settings, and the order of the forum's moderator list.

function number_of(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text);
}

/** Whole days from 0; null for text that is not such a number. */
export function retention_days(text: string): number | null {
  const n = number_of(text);
  return Number.isFinite(n) && n >= 0 ? Math.round(n) : null;
}

export const MAX_EDIT_MINUTES = 1440;

/** Whole minutes 0..1440 (0: no limit); null outside that range. */
export function edit_minutes(text: string): number | null {
  const n = number_of(text);
  return Number.isFinite(n) && n >= 0 && n <= MAX_EDIT_MINUTES ? Math.round(n) : null;
}

export interface Candidate {
  id: string;
  name: string;
  role: string;
}

/** People whose name holds the search, moderators first, then by name. */
export function moderator_rows<T extends Candidate>(
  people: T[],
  moderators: string[],
  search: string,
): T[] {
  const needle = search.trim().toLowerCase();
  const mods = new Set(moderators);
  return people
    .filter((p) => !needle || p.name.toLowerCase().includes(needle))
    .sort(
      (a, b) =>
        Number(mods.has(b.id)) - Number(mods.has(a.id)) ||
        a.name.localeCompare(b.name, 'en-GB', { sensitivity: 'base' }),
    );
}
