// The dock's stored choices and what its tabs count.
import { local_get, local_set } from '../../team-server/localKeys';
import type { Conversation } from '../../team-server/chat/chatTypes';

export const TAB_KEY = 'velora.chatdock.tab';
export const LAST_KEY = 'velora.chatdock.last';
export const POS_KEY = 'velora.chatdock.pos';
export const LIST_MS = 15_000;

export type DockTab = 'chats' | 'groups';

export function stored_tab(): DockTab {
  return local_get(TAB_KEY) === 'groups' ? 'groups' : 'chats';
}

export function store_tab(tab: DockTab): void {
  local_set(TAB_KEY, tab);
}

export function tab_of(c: Pick<Conversation, 'kind'>): DockTab {
  return c.kind === 'dm' ? 'chats' : 'groups';
}

export function unread_counts(list: Conversation[]): {
  chats: number;
  groups: number;
  total: number;
} {
  let chats = 0;
  let groups = 0;
  for (const c of list) {
    if (tab_of(c) === 'chats') chats += c.unread;
    else groups += c.unread;
  }
  return { chats, groups, total: chats + groups };
}

/** "Messages", or "Messages — N unread". */
export function button_title(total: number): string {
  return total > 0 ? 'Messages — ' + total + ' unread' : 'Messages';
}

/** Asks the dock to close its panel (the bell's list opens where the panel may float). */
export const CLOSE_DOCK_EVENT = 'velora:chatdock-close';
