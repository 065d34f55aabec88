// What the chat needs of the signed-in user and of the rest of the program.
import { chatApi } from '../../team-server/chat/chatApi';
import type { ChatLink } from '../../team-server/chat/chatTypes';
import { is_admin_user, is_owner_user, stored_user } from '../../team-server/serverTransport';

export function own_id(): string {
  return stored_user()?.id ?? '';
}

/** Who is signed in, read once: the id, and whether they moderate chat (administrators and
 *  owners do). */
export function chat_user(): { id: string; moderator: boolean } {
  const u = stored_user();
  return { id: u?.id ?? '', moderator: is_admin_user(u) || is_owner_user(u) };
}

/** Checks the link still opens, then asks the shell to open it in the drawer. */
export async function open_link(link: ChatLink): Promise<void> {
  const r = await chatApi.resolve_link(link.board_id, link.item_id);
  window.dispatchEvent(
    new CustomEvent('velora:open-item', { detail: { boardId: r.board_id, itemId: r.item_id } }),
  );
}

// The conversation the chat page shows, so that the dock raises no toast for its messages.
let onPage: string | null = null;

export function show_on_page(id: string | null): void {
  onPage = id;
}

export function conversation_on_page(): string | null {
  return onPage;
}
