// The dock's toasts: a new message from someone else, at most three at once.
import type { ChatMessage } from '../../team-server/chat/chatTypes';

export const MAX_TOASTS = 3;
export const TOAST_MS = 5000;

export interface DockToast {
  id: string;
  conversation: string;
  author: string;
  authorId: string | null;
  avatar: string | null;
  text: string;
}

/** Own messages and system messages raise none. */
export function toast_for(m: ChatMessage, me: string): DockToast | null {
  if (m.kind === 'system' || (m.author_id != null && String(m.author_id) === me)) return null;
  return {
    id: m.id,
    conversation: m.channel_id,
    author: m.author || 'Someone',
    authorId: m.author_id == null ? null : String(m.author_id),
    avatar: m.avatar,
    text: Array.from(m.body).slice(0, 140).join(''),
  };
}

/** The list with the toast added; the oldest goes past three. */
export function add_toast(list: DockToast[], t: DockToast): DockToast[] {
  return [...list.filter((x) => x.id !== t.id), t].slice(-MAX_TOASTS);
}

/** The list without the toast; the same list when it is not there. */
export function drop_toast(list: DockToast[], id: string): DockToast[] {
  return list.some((x) => x.id === id) ? list.filter((x) => x.id !== id) : list;
}

/** The toasts showing, held outside the dock's state: a toast coming or going redraws the
 *  toast column alone, not the dock. Each toast leaves after its time unless pushed out first. */
export class ToastList {
  private list: DockToast[] = [];
  private readonly listeners = new Set<() => void>();

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  readonly current = () => this.list;

  push(t: DockToast): void {
    this.set(add_toast(this.list, t));
    setTimeout(() => this.drop(t.id), TOAST_MS);
  }

  drop(id: string): void {
    this.set(drop_toast(this.list, id));
  }

  /** Drops every toast of the conversation. */
  dropConversation(conversation: string): void {
    if (this.list.some((x) => x.conversation === conversation))
      this.set(this.list.filter((x) => x.conversation !== conversation));
  }

  private set(next: DockToast[]): void {
    if (next === this.list) return;
    this.list = next;
    for (const listener of this.listeners) listener();
  }
}
