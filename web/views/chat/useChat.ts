// The chat page's state: conversations, the selected one's messages and members, the stream,
// polling, read marks and presence. The dock uses the same conversation hook.
import { useCallback, useEffect, useEffectEvent, useRef, useState } from 'react';
import { chatApi } from '../../team-server/chat/chatApi';
import type { ChatEvent } from '../../team-server/chat/chatEvents';
import {
  add_messages,
  merge_page,
  merge_reaction,
  unseen_messages,
} from '../../team-server/chat/normalise';
import {
  recheck_policy_after,
  recheck_policy_after_success,
} from '../../team-server/chat/chatPolicy';
import { subscribe_company_events } from '../../team-server/companyEvents';
import type {
  ChatMember,
  ChatMessage,
  Conversation,
  DiscoverableChannel,
} from '../../team-server/chat/chatTypes';
import { start_poller } from './polling';

export const READ_DELAY_MS = 400;
export const MEMBERS_MS = 10_000;
export const PRESENCE_MS = 60_000;

const hidden = () => typeof document !== 'undefined' && document.visibilityState === 'hidden';

export function failure_text(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export interface ConversationList {
  channels: Conversation[];
  discoverable: DiscoverableChannel[];
  loaded: boolean;
  error: string;
  me: string;
  reload: () => Promise<void>;
  setChannels: (f: (list: Conversation[]) => Conversation[]) => void;
  setError: (text: string) => void;
}

export function useConversations(
  keep: (c: Conversation) => boolean,
  failure: string,
): ConversationList {
  const [channels, setChannelsState] = useState<Conversation[]>([]);
  const [discoverable, setDiscoverable] = useState<DiscoverableChannel[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState('');
  const [me, setMe] = useState('');
  const reload = useCallback(async () => {
    try {
      const r = await chatApi.list_conversations();
      setChannelsState(r.channels.filter(keep));
      setDiscoverable(r.discoverable);
      if (r.me) setMe(r.me);
      setError('');
      recheck_policy_after_success();
    } catch (e) {
      setError(failure_text(e, failure));
      recheck_policy_after(e);
    } finally {
      setLoaded(true);
    }
  }, [failure, keep]);
  const setChannels = useCallback(
    (f: (list: Conversation[]) => Conversation[]) => setChannelsState(f),
    [],
  );
  return { channels, discoverable, loaded, error, me, reload, setChannels, setError };
}

export interface OpenConversation {
  messages: ChatMessage[];
  members: ChatMember[];
  loading: boolean;
  setMessages: (f: (list: ChatMessage[]) => ChatMessage[]) => void;
  reloadLatest: () => Promise<void>;
  reloadMembers: () => Promise<void>;
  /** Adds or takes back the user's reaction at once; a refusal puts it back. */
  react: (m: ChatMessage, emoji: string) => void;
}

/** The selected conversation: its latest page, polling for newer ones, members every 10 s. */
export function useOpenConversation(
  channelId: string | null,
  opts: { page: number; onRead?: (channelId: string, seq: number) => void },
): OpenConversation {
  const [messages, setMessagesState] = useState<ChatMessage[]>([]);
  const [members, setMembers] = useState<ChatMember[]>([]);
  const [loading, setLoading] = useState(false);
  const [shownFor, setShownFor] = useState<string | null>(null);
  const shown = useRef<ChatMessage[]>([]);
  const current = useRef(channelId);
  const onRead = useEffectEvent((id: string, seq: number) => opts.onRead?.(id, seq));

  // Another conversation starts empty.
  if (shownFor !== channelId) {
    setShownFor(channelId);
    setMessagesState([]);
    setMembers([]);
    setLoading(channelId !== null);
  }
  useEffect(() => {
    current.current = channelId;
  }, [channelId]);
  useEffect(() => {
    shown.current = messages;
  }, [messages]);

  const setMessages = useCallback((f: (list: ChatMessage[]) => ChatMessage[]) => {
    setMessagesState(f);
  }, []);

  const reloadLatest = useCallback(async () => {
    const id = current.current;
    if (!id) return;
    try {
      const list = await chatApi.messages(id, { limit: opts.page });
      if (current.current === id) setMessages((now) => merge_page(now, list));
    } catch {
      // A failed load leaves what is shown.
    }
  }, [opts.page, setMessages]);

  const reloadMembers = useCallback(async () => {
    const id = current.current;
    if (!id) return;
    try {
      const list = await chatApi.members(id);
      if (current.current === id) setMembers(list);
    } catch {
      // Members stay as they were.
    }
  }, []);

  useEffect(() => {
    if (!channelId) return;
    let live = true;
    void chatApi
      .messages(channelId, { limit: opts.page })
      .then((list) => {
        // The stream may have brought messages while the page was read.
        if (live) setMessages((now) => merge_page(now, list));
      })
      .catch(() => {})
      .finally(() => {
        if (live) setLoading(false);
      });
    void reloadMembers();
    const poller = start_poller({
      hidden,
      run: async () => {
        const last = shown.current[shown.current.length - 1];
        const list = await chatApi.messages(
          channelId,
          last ? { after_seq: last.seq, limit: 50 } : { limit: 50 },
        );
        if (!live || current.current !== channelId) return false;
        const added = unseen_messages(shown.current, list).length > 0;
        setMessages((now) => add_messages(now, list));
        return added;
      },
    });
    const onFocus = () => poller.now();
    window.addEventListener('focus', onFocus);
    const membersTimer = setInterval(() => {
      if (!hidden()) void reloadMembers();
    }, MEMBERS_MS);
    return () => {
      live = false;
      poller.stop();
      window.removeEventListener('focus', onFocus);
      clearInterval(membersTimer);
    };
  }, [channelId, opts.page, reloadMembers, setMessages]);

  // Read up to the last shown message, a moment after the list changes.
  useEffect(() => {
    if (!channelId || messages.length === 0) return;
    const seq = messages[messages.length - 1].seq;
    const t = setTimeout(() => {
      chatApi.mark_read(channelId, seq).catch(() => {});
      onRead(channelId, seq);
    }, READ_DELAY_MS);
    return () => clearTimeout(t);
  }, [channelId, messages]);

  const react = useCallback(
    (m: ChatMessage, emoji: string) => {
      const off = m.reactions.some((r) => r.emoji === emoji && r.mine);
      const change = (undo: boolean) =>
        setMessages((list) =>
          list.map((x) =>
            x.id === m.id
              ? { ...x, reactions: merge_reaction(x.reactions, emoji, undo ? !off : off, true) }
              : x,
          ),
        );
      change(false);
      chatApi.react(m.id, emoji, off).catch(() => change(true));
    },
    [setMessages],
  );

  return { messages, members, loading, setMessages, reloadLatest, reloadMembers, react };
}

/** Follows the chat stream while mounted, `active` and chat is on; the handler may change
 *  freely. The connection is the one the bell and the company lists share. */
export function useChatStream(handler: (ev: ChatEvent) => void, active = true): void {
  const onEvent = useEffectEvent(handler);
  useEffect(() => {
    if (!active) return;
    return subscribe_company_events((ev) => onEvent(ev));
  }, [active]);
}

/** Online at once; away while the window is hidden; offline on leaving the page. */
export function usePresenceBeat(): void {
  useEffect(() => {
    const beat = () => void chatApi.presence(hidden() ? 'away' : 'online');
    void chatApi.presence('online');
    document.addEventListener('visibilitychange', beat);
    const timer = setInterval(beat, PRESENCE_MS);
    return () => {
      document.removeEventListener('visibilitychange', beat);
      clearInterval(timer);
      void chatApi.presence('offline');
    };
  }, []);
}
