// People as the chat lists them: the directory's order, and who matches a search.
import type { DirectoryPerson, Presence } from '../../team-server/chat/chatTypes';

const RANK: Record<string, number> = { online: 0, away: 1 };

/** Online first, then away, then the rest, each by name. */
export function by_presence<T extends { name: string; presence?: Presence }>(list: T[]): T[] {
  return [...list].sort(
    (a, b) =>
      (RANK[a.presence ?? ''] ?? 2) - (RANK[b.presence ?? ''] ?? 2) ||
      a.name.localeCompare(b.name, 'en-GB'),
  );
}

export function matches(p: { name: string; email?: string }, text: string): boolean {
  const q = text.trim().toLowerCase();
  return q === '' || p.name.toLowerCase().includes(q) || (p.email ?? '').toLowerCase().includes(q);
}

export function presence_label(p: Presence | undefined): string {
  return p === 'online' ? 'Online' : p === 'away' ? 'Away' : 'Offline';
}

export type { DirectoryPerson };
