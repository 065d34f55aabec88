// The chat records as the client holds them, after normalisation.

export interface ChatReaction {
  emoji: string;
  count: number;
  mine: boolean;
}

export interface ChatMention {
  id: string;
  name: string;
}

export interface ChatLink {
  board_id: string;
  item_id?: string | null;
  label?: string;
  item_name?: string | null;
  icon?: string | null;
}

export interface ChatMessage {
  id: string;
  channel_id: string;
  author_id?: string | null;
  author: string;
  avatar: string | null;
  kind: 'system' | 'text';
  body: string;
  created_at: number;
  seq: number;
  mentions: ChatMention[];
  attachments: unknown[];
  reactions: ChatReaction[];
  reply_to?: string | null;
  link?: ChatLink | null;
  edited_at?: number | null;
  deleted_at?: number | null;
  [key: string]: unknown;
}

export type ConversationKind = 'channel' | 'group' | 'dm';

export interface Conversation {
  id: string;
  name: string;
  kind: ConversationKind;
  topic?: string;
  unread: number;
  joined?: boolean;
  dm_user_id?: string | null;
  member_count?: number;
  is_private?: boolean;
  last_seq?: number;
  last_message_at?: number | null;
}

export interface DiscoverableChannel {
  id: string;
  name: string;
  topic?: string;
  members?: number;
}

export interface ChatMember {
  id: string;
  name: string;
  avatar: string | null;
  role: string;
  last_read_seq: number;
  history_from: number;
}

export type Presence = 'online' | 'away' | 'busy' | 'offline';

export interface DirectoryPerson {
  id: string;
  name: string;
  email: string;
  avatar: string | null;
  presence: Presence;
}

export interface ChatListing {
  channels: Conversation[];
  discoverable: DiscoverableChannel[];
  unread_mentions: number;
  me: string;
}

export type HistoryChoice = 'all' | 'days30' | 'days7' | 'new';

/** What a send asks to link: a board, or an item on it. */
export interface PendingLink {
  board_id: string;
  item_id?: string;
  label: string;
}
