// The team server's chat and link endpoints. Every id in a path is encoded, so an id can only
// ever name the one record it was sent for.
import { server_request } from '../serverRequest';
import { normalise_message } from './normalise';
import type {
  ChatListing,
  ChatMember,
  ChatMessage,
  Conversation,
  DirectoryPerson,
  DiscoverableChannel,
  HistoryChoice,
  Presence,
} from './chatTypes';

const enc = encodeURIComponent;

type Reply = Record<string, unknown> | unknown[] | null;

/** The list a reply carries: the reply itself when it is a list, else its `key`. */
export function list_of<T = unknown>(reply: unknown, key: string): T[] {
  if (Array.isArray(reply)) return reply as T[];
  if (reply && typeof reply === 'object') {
    const v = (reply as Record<string, unknown>)[key];
    if (Array.isArray(v)) return v as T[];
  }
  return [];
}

function field(reply: unknown, key: string): unknown {
  return reply && typeof reply === 'object' && !Array.isArray(reply)
    ? (reply as Record<string, unknown>)[key]
    : undefined;
}

function id_of(reply: unknown): string | null {
  const id = field(reply, 'id');
  return id === undefined || id === null || id === '' ? null : String(id);
}

const channel_path = (channelId: string) => '/api/chat/channels/' + enc(channelId);
const comment_path = (commentId: string) => '/api/comments/' + enc(commentId);
const message_path = (messageId: string) => '/api/chat/messages/' + enc(messageId);

export interface MessageQuery {
  after_seq?: number;
  before_seq?: number;
  limit?: number;
}

export interface LinkBoard {
  id: string;
  name: string;
  icon?: string;
  workspace_name?: string;
}

export interface LinkItem {
  id: string;
  name: string;
  group?: string;
}

/** A comment on an item, as the team server answers it. */
export interface ItemComment {
  id: string;
  parent_id: string | null;
  author: string;
  author_id?: string;
  body: string;
  mentions: { id: string; name: string }[];
  created_at: number;
  edited_at: number | null;
  resolved_at: number | null;
  deleted_at: number | null;
}

function normalise_comment(raw: unknown): ItemComment {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const ms = (v: unknown) => (typeof v === 'number' ? v : null);
  const mentions = Array.isArray(r['mentions'])
    ? (r['mentions'] as unknown[]).flatMap((m) => {
        const o = (m && typeof m === 'object' ? m : {}) as Record<string, unknown>;
        return typeof o['id'] === 'string' && typeof o['name'] === 'string'
          ? [{ id: o['id'], name: o['name'] }]
          : [];
      })
    : [];
  return {
    id: String(r['id'] ?? ''),
    parent_id: typeof r['parent_id'] === 'string' && r['parent_id'] ? r['parent_id'] : null,
    author: typeof r['author'] === 'string' ? r['author'] : '',
    author_id: typeof r['author_id'] === 'string' ? r['author_id'] : undefined,
    body: typeof r['body'] === 'string' ? r['body'] : '',
    mentions,
    created_at: ms(r['created_at']) ?? 0,
    edited_at: ms(r['edited_at']),
    resolved_at: ms(r['resolved_at']),
    deleted_at: ms(r['deleted_at']),
  };
}

export const chatApi = {
  async list_conversations(): Promise<ChatListing> {
    const r = await server_request<Reply>('GET', '/api/chat/channels');
    const mentions = field(r, 'unread_mentions');
    const me = field(r, 'me');
    return {
      channels: list_of<Conversation>(r, 'channels'),
      discoverable: list_of<DiscoverableChannel>(r, 'discoverable'),
      unread_mentions: typeof mentions === 'number' ? mentions : 0,
      me: typeof me === 'string' ? me : '',
    };
  },
  async create_conversation(body: Record<string, unknown>): Promise<string | null> {
    return id_of(await server_request('POST', '/api/chat/channels', body));
  },
  async join(channelId: string): Promise<void> {
    await server_request('POST', channel_path(channelId) + '/join', {});
  },
  async open_dm(userId: string): Promise<string | null> {
    return id_of(await server_request('POST', '/api/chat/dm', { user_id: userId }));
  },
  async members(channelId: string): Promise<ChatMember[]> {
    return list_of<ChatMember>(
      await server_request('GET', channel_path(channelId) + '/members'),
      'members',
    );
  },
  async add_members(
    channelId: string,
    members: string[],
    history: HistoryChoice = 'all',
  ): Promise<void> {
    await server_request('POST', channel_path(channelId) + '/members', { members, history });
  },
  async messages(channelId: string, q: MessageQuery = {}): Promise<ChatMessage[]> {
    const params = new URLSearchParams();
    if (q.after_seq !== undefined) params.set('after_seq', String(q.after_seq));
    if (q.before_seq !== undefined) params.set('before_seq', String(q.before_seq));
    params.set('limit', String(q.limit ?? 60));
    const r = await server_request('GET', channel_path(channelId) + '/messages?' + params);
    return list_of(r, 'messages').map((m) => normalise_message(m));
  },
  async send(channelId: string, body: Record<string, unknown>): Promise<void> {
    await server_request('POST', channel_path(channelId) + '/messages', body);
  },
  async edit_message(messageId: string, body: string): Promise<void> {
    await server_request('PATCH', message_path(messageId), { body });
  },
  async delete_message(messageId: string): Promise<void> {
    await server_request('DELETE', message_path(messageId));
  },
  async react(messageId: string, emoji: string, off = false): Promise<void> {
    await server_request('POST', message_path(messageId) + '/reactions', { emoji, off });
  },
  async mark_read(channelId: string, seq: number): Promise<void> {
    await server_request('POST', channel_path(channelId) + '/read', { seq });
  },
  async typing(channelId: string): Promise<unknown> {
    try {
      return await server_request('POST', channel_path(channelId) + '/typing', {});
    } catch {
      return { ok: false };
    }
  },
  async directory(): Promise<DirectoryPerson[]> {
    return list_of<DirectoryPerson>(await server_request('GET', '/api/chat/directory'), 'users');
  },
  async presence(status: Presence): Promise<unknown> {
    try {
      return await server_request('POST', '/api/chat/presence', { status });
    } catch {
      return { ok: false };
    }
  },
  async mentions(): Promise<{ mentions: unknown[]; unread: number }> {
    const r = await server_request('GET', '/api/chat/mentions');
    const mentions = list_of(r, 'mentions');
    const unread = field(r, 'unread');
    return {
      mentions,
      unread: Array.isArray(r) ? r.length : typeof unread === 'number' ? unread : 0,
    };
  },
  async mentions_read(): Promise<void> {
    await server_request('POST', '/api/chat/mentions/read', {});
  },
  async link_boards(q: string): Promise<LinkBoard[]> {
    return list_of<LinkBoard>(
      await server_request('GET', '/api/links/boards?q=' + enc(q)),
      'boards',
    );
  },
  async link_items(boardId: string, q: string): Promise<LinkItem[]> {
    return list_of<LinkItem>(
      await server_request('GET', '/api/links/items?board_id=' + enc(boardId) + '&q=' + enc(q)),
      'items',
    );
  },
  async resolve_link(
    boardId: string,
    itemId?: string | null,
  ): Promise<{ board_id: string; item_id: string | null }> {
    const params = new URLSearchParams({ board_id: boardId });
    if (itemId) params.set('item_id', itemId);
    const r = await server_request('GET', '/api/links/resolve?' + params);
    const b = field(r, 'board_id');
    const i = field(r, 'item_id');
    return { board_id: String(b ?? boardId), item_id: i ? String(i) : null };
  },
  async item_comments(itemId: string, openOnly = false): Promise<ItemComment[]> {
    const r = await server_request(
      'GET',
      '/api/items/' + enc(itemId) + '/comments?open_only=' + String(openOnly),
    );
    return list_of(r, 'comments').map(normalise_comment);
  },
  async post_comment(
    itemId: string,
    body: { body: string; parent_id?: string | null; mentions?: string[] },
  ): Promise<{ blocked_mentions: { id: string; name: string }[] }> {
    const r = await server_request('POST', '/api/items/' + enc(itemId) + '/comments', body);
    return { blocked_mentions: list_of(r, 'blocked_mentions') };
  },
  async edit_comment(commentId: string, body: string): Promise<void> {
    await server_request('PATCH', comment_path(commentId), { body });
  },
  async delete_comment(commentId: string): Promise<void> {
    await server_request('DELETE', comment_path(commentId));
  },
  async resolve_comment(commentId: string, resolved: boolean): Promise<void> {
    await server_request('POST', comment_path(commentId) + '/resolve', { resolved });
  },
  /** Per item a number, or {total, open}, as the server sends it. */
  async comment_counts(boardId: string): Promise<Record<string, unknown>> {
    const r = await server_request('GET', '/api/boards/' + enc(boardId) + '/comment-counts');
    const counts = field(r, 'counts');
    return counts && typeof counts === 'object' && !Array.isArray(counts)
      ? (counts as Record<string, unknown>)
      : {};
  },
  async comment_mentions(): Promise<{ mentions: unknown[]; unread: number }> {
    const r = await server_request('GET', '/api/comments/mentions');
    const unread = field(r, 'unread');
    return { mentions: list_of(r, 'mentions'), unread: typeof unread === 'number' ? unread : 0 };
  },
  async comment_mentions_read(): Promise<void> {
    await server_request('POST', '/api/comments/mentions/read', {});
  },
};
