// Pure pieces of the team comments panel: highlighting mentions in a body (built as text
// pieces, never markup), the thread order and the invitation for people who cannot see it.
import type { ItemComment } from '../../team-server/chat/chatApi';

export interface Named {
  id: string;
  name: string;
}

export interface Piece {
  text: string;
  mention: boolean;
}

const MAX_PIECES = 200;

/** The body split into plain and mention pieces; a longer name wins where two start together. */
export function highlightPieces(body: string, names: string[]): Piece[] {
  const sorted = [...new Set(names.filter((n) => n))].sort((a, b) => b.length - a.length);
  const pieces: Piece[] = [];
  let rest = body;
  while (rest && pieces.length < MAX_PIECES - 1) {
    let at = -1;
    let hit = '';
    for (const n of sorted) {
      const i = rest.indexOf('@' + n);
      if (i >= 0 && (at < 0 || i < at)) {
        at = i;
        hit = '@' + n;
      }
    }
    if (at < 0) break;
    if (at > 0) pieces.push({ text: rest.slice(0, at), mention: false });
    pieces.push({ text: hit, mention: true });
    rest = rest.slice(at + hit.length);
  }
  if (rest) pieces.push({ text: rest, mention: false });
  return pieces;
}

export function isOpen(c: ItemComment): boolean {
  return !c.parent_id && c.resolved_at === null && c.deleted_at === null;
}

/** Each top-level comment followed by its replies, in the order they came. */
export function threads(list: ItemComment[]): { top: ItemComment; replies: ItemComment[] }[] {
  const tops = list.filter((c) => !c.parent_id);
  return tops.map((top) => ({ top, replies: list.filter((c) => c.parent_id === top.id) }));
}

export function countLabel(n: number): string {
  return n === 0 ? 'No updates' : `${n} comment${n === 1 ? '' : 's'}`;
}

/** The invitation offered when mentioned people cannot see the board. */
export function blockedPrompt(blocked: Named[]): { title: string; body: string } {
  const one = blocked.length === 1;
  return {
    title: one
      ? `${blocked[0]!.name} cannot see this project`
      : `${blocked.length} people cannot see this project`,
    body: `${blocked.map((b) => b.name).join(', ')} ${one ? 'was' : 'were'} tagged but not notified, because they do not have access to this board. Invite them as a viewer?`,
  };
}

export function invitedText(n: number): string {
  if (n === 0) return 'Could not invite them';
  return `Invited ${n} ${n === 1 ? 'person' : 'people'} to this board`;
}
