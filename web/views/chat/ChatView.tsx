// The full chat page: conversations on the left, the selected one's messages and composer in
// the middle, its details or members on the right. Working locally it says what it needs.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { chatApi } from '../../team-server/chat/chatApi';
import type { ChatEvent } from '../../team-server/chat/chatEvents';
import { POLICY_EVENT, chat_dms_available, ensure_policy } from '../../team-server/chat/chatPolicy';
import { add_messages, apply_reaction_event } from '../../team-server/chat/normalise';
import { OPEN_CHANNEL_EVENT, take_pending_channel } from '../../team-server/chat/pending';
import type {
  ChatLink,
  ChatMessage,
  Conversation,
  DirectoryPerson,
  PendingLink,
} from '../../team-server/chat/chatTypes';
import { is_signed_in } from '../../team-server/serverTransport';
import { confirm } from '../../ui/Dialog';
import { TeamServerNeeded } from '../common/TeamServerNeeded';
import { ChatHeader } from './ChatHeader';
import { ChatRail } from './ChatRail';
import { Composer } from './Composer';
import { DirectoryDialog } from './DirectoryDialog';
import { LinkPicker } from './LinkPicker';
import { MessageList } from './MessageList';
import { NewGroupDialog } from './NewGroupDialog';
import { DetailsPanel, MembersPanel } from './SidePanels';
import { mentions_everyone } from './mentions';
import { mentionedIn } from '../../ui/mentionText';
import { chat_user, open_link, show_on_page } from './chatShell';
import { same_items, shared_items } from './layout';
import {
  failure_text,
  useChatStream,
  useConversations,
  useOpenConversation,
  usePresenceBeat,
} from './useChat';
import './chat.css';

const PAGE = { module: 'ChatView', title: 'Chat', purpose: 'Direct messages and group chats' };
export const TYPING_SHOWN_MS = 4000;
const keep = (c: Conversation) => c.kind === 'group' || c.kind === 'dm';

export function ChatView() {
  if (!is_signed_in()) return <TeamServerNeeded page={PAGE} />;
  return <ChatPage />;
}

function pick_selection(list: Conversation[], current: string | null): string | null {
  if (current && list.some((c) => c.id === current)) return current;
  return (list.find((c) => c.joined) ?? list[0])?.id ?? null;
}

function ChatPage() {
  const conv = useConversations(keep, 'Could not reach the chat service.');
  // One read of the stored user a drawing gives both the id and the right to moderate.
  const user = chat_user();
  const me = user.id || conv.me;
  const [selected, setSelected] = useState<string | null>(null);
  const [directory, setDirectory] = useState<DirectoryPerson[]>([]);
  const [dms, setDms] = useState(chat_dms_available);
  const [error, setError] = useState('');
  const [panel, setPanel] = useState<'details' | 'members' | null>('details');
  const [dialog, setDialog] = useState<'directory' | 'group' | 'link' | null>(null);
  const [text, setText] = useState('');
  const [replyTo, setReplyTo] = useState<ChatMessage | null>(null);
  const [link, setLink] = useState<PendingLink | null>(null);
  const [picked, setPicked] = useState<DirectoryPerson[]>([]);
  const [typing, setTyping] = useState<string[]>([]);
  const [pendingAtStart] = useState(take_pending_channel);
  const wanted = useRef<string | null>(pendingAtStart);

  const { reload, setChannels } = conv;
  const open = useOpenConversation(selected, {
    page: 80,
    onRead: (id) => setChannels((list) => list.map((c) => (c.id === id ? { ...c, unread: 0 } : c))),
  });
  const { setMessages, react } = open;
  const current = conv.channels.find((c) => c.id === selected) ?? null;
  const people = useMemo(() => new Map(directory.map((p) => [p.id, p])), [directory]);
  // The details panel lists the shared items; a message without a link leaves it as it is.
  const sharedNow = useMemo(() => shared_items(open.messages), [open.messages]);
  const [shared, setShared] = useState(sharedNow);
  if (sharedNow !== shared && !same_items(sharedNow, shared)) setShared(sharedNow);

  useEffect(() => {
    show_on_page(selected);
    return () => show_on_page(null);
  }, [selected]);

  // The selection follows each new listing: the wanted one, the current one, else the first.
  useEffect(() => {
    if (!conv.loaded) return;
    const want = wanted.current;
    if (want && conv.channels.some((c) => c.id === want)) {
      wanted.current = null;
      setSelected(want);
      return;
    }
    setSelected((cur) => pick_selection(conv.channels, cur));
  }, [conv.channels, conv.loaded]);

  useEffect(() => {
    void reload();
    ensure_policy();
    chatApi
      .directory()
      .then(setDirectory)
      .catch(() => {});
    const onOpen = (e: Event) => {
      const id = (e as CustomEvent).detail?.channelId;
      take_pending_channel();
      if (typeof id === 'string') {
        wanted.current = id;
        setSelected(id);
      }
      void reload();
    };
    const onPolicy = () => {
      setDms(chat_dms_available());
      void reload();
    };
    window.addEventListener(OPEN_CHANNEL_EVENT, onOpen);
    window.addEventListener(POLICY_EVENT, onPolicy);
    return () => {
      window.removeEventListener(OPEN_CHANNEL_EVENT, onOpen);
      window.removeEventListener(POLICY_EVENT, onPolicy);
    };
  }, [reload]);
  usePresenceBeat();

  // Another conversation starts with no reply and nobody typing.
  const [typingFor, setTypingFor] = useState(selected);
  if (typingFor !== selected) {
    setTypingFor(selected);
    setReplyTo(null);
    setTyping([]);
  }

  useChatStream((ev: ChatEvent) => {
    const sel = selected;
    const m = ev.message;
    switch (ev.type) {
      case 'message':
        if (!m) return;
        if (m.channel_id === sel) setMessages((list) => add_messages(list, [m]));
        else {
          setChannels((list) =>
            list.map((c) =>
              c.id === m.channel_id
                ? { ...c, unread: c.unread + 1, last_seq: m.seq, last_message_at: m.created_at }
                : c,
            ),
          );
        }
        return;
      case 'typing': {
        const name = typeof ev.name === 'string' ? ev.name : '';
        if (ev.channel_id !== sel || !name || String(ev.user_id) === me) return;
        setTyping((t) => (t.includes(name) ? t : [...t, name]));
        setTimeout(() => setTyping((t) => t.filter((x) => x !== name)), TYPING_SHOWN_MS);
        return;
      }
      case 'presence':
        setDirectory((list) =>
          list.map((p) =>
            p.id === String(ev.user_id)
              ? { ...p, presence: ev.status as DirectoryPerson['presence'] }
              : p,
          ),
        );
        return;
      case 'channel':
        void reload();
        return;
      case 'edit':
        if (m) setMessages((list) => list.map((x) => (x.id === m.id ? m : x)));
        return;
      case 'delete':
        if (typeof ev.id === 'string') {
          const id = ev.id;
          setMessages((list) =>
            list.map((x) => (x.id === id ? { ...x, deleted_at: Date.now(), body: '' } : x)),
          );
        }
        return;
      case 'reaction':
        setMessages((list) => apply_reaction_event(list, ev, me));
        return;
    }
  });

  const edit = useCallback(
    (m: ChatMessage, body: string) => {
      const put = (b: string, at: number | null | undefined) =>
        setMessages((list) =>
          list.map((x) => (x.id === m.id ? { ...x, body: b, edited_at: at } : x)),
        );
      put(body, Date.now());
      chatApi.edit_message(m.id, body).catch((e) => {
        put(m.body, m.edited_at);
        setError(failure_text(e, 'That message could not be changed.'));
      });
    },
    [setMessages],
  );

  const remove = useCallback(
    async (m: ChatMessage) => {
      const ok = await confirm('Delete this message?', {
        body: 'Replies to it stay visible.',
        confirmText: 'Delete',
        danger: true,
      });
      if (!ok) return;
      setMessages((list) =>
        list.map((x) => (x.id === m.id ? { ...x, deleted_at: Date.now(), body: '' } : x)),
      );
      chatApi.delete_message(m.id).catch((e) => {
        setMessages((list) => list.map((x) => (x.id === m.id ? m : x)));
        setError(failure_text(e, 'That message could not be deleted.'));
      });
    },
    [setMessages],
  );

  const openLink = useCallback((l: ChatLink) => {
    void open_link(l).catch(() =>
      setError('That item no longer exists, or you no longer have access to it.'),
    );
  }, []);

  const actions = useMemo(
    () => ({ react, reply: setReplyTo, edit, remove, openLink }),
    [react, edit, remove, openLink],
  );

  const { reloadLatest } = open;
  const send = useCallback(async () => {
    const body = text.trim();
    const channel = selected;
    if (!body || !channel) return;
    const payload = {
      body,
      reply_to: replyTo?.id ?? null,
      mentions: mentionedIn(body, picked),
      mention_all: mentions_everyone(body),
      link: link ? { board_id: link.board_id, item_id: link.item_id ?? null } : null,
    };
    setText('');
    setLink(null);
    setReplyTo(null);
    setPicked([]);
    try {
      await chatApi.send(channel, payload);
      await reloadLatest();
    } catch (e) {
      setError(failure_text(e, 'Message not sent.'));
      setText(body);
    }
  }, [text, selected, replyTo, picked, link, reloadLatest]);
  // The rail, header and composer keep their props while messages arrive, and so are not drawn
  // again for each one.
  const onNewDm = useCallback(() => setDialog('directory'), []);
  const onNewGroup = useCallback(() => setDialog('group'), []);
  const onPanel = useCallback(
    (p: 'details' | 'members') => setPanel((cur) => (cur === p ? null : p)),
    [],
  );
  const onViewAll = useCallback(() => setPanel('members'), []);
  const onClearReply = useCallback(() => setReplyTo(null), []);
  const onClearLink = useCallback(() => setLink(null), []);
  const onAttach = useCallback(() => setDialog('link'), []);
  const onTyping = useCallback(() => {
    if (selected) void chatApi.typing(selected);
  }, [selected]);
  const onMention = useCallback((p: DirectoryPerson) => setPicked((l) => [...l, p]), []);

  const startDm = async (p: DirectoryPerson) => {
    try {
      const id = await chatApi.open_dm(p.id);
      if (!id) throw new Error('');
      setDialog(null);
      wanted.current = id;
      await reload();
      setSelected(id);
    } catch (e) {
      setError(failure_text(e, 'Could not open that conversation.'));
    }
  };

  const banner = error || conv.error;
  const canModerate = user.moderator && current?.kind !== 'dm';

  return (
    <div className="chat-page" data-view-module="ChatView">
      <ChatRail
        channels={conv.channels}
        people={people}
        selected={selected}
        dms={dms}
        onSelect={setSelected}
        onNewDm={onNewDm}
        onNewGroup={onNewGroup}
      />
      <section className="chat-main" aria-label="Conversation">
        <ChatHeader
          c={current}
          members={open.members}
          people={people}
          panel={panel}
          onPanel={onPanel}
        />
        {banner && (
          <div className="ui-note ui-note-error chat-banner" role="alert">
            <span>{banner}</span>
            <button
              type="button"
              className="btn"
              onClick={() => {
                setError('');
                conv.setError('');
              }}
            >
              Dismiss
            </button>
          </div>
        )}
        <MessageList
          conversation={current}
          loaded={conv.loaded}
          messages={open.messages}
          members={open.members}
          me={me}
          canModerate={canModerate}
          actions={actions}
        />
        <Composer
          conversation={current}
          people={directory}
          me={me}
          typing={typing}
          replyTo={replyTo}
          link={link}
          text={text}
          setText={setText}
          onClearReply={onClearReply}
          onClearLink={onClearLink}
          onAttach={onAttach}
          onTyping={onTyping}
          onMention={onMention}
          onSend={send}
        />
      </section>
      {current && panel === 'details' && (
        <DetailsPanel
          c={current}
          members={open.members}
          shared={shared}
          people={people}
          onViewAll={onViewAll}
        />
      )}
      {current && panel === 'members' && (
        <MembersPanel
          c={current}
          members={open.members}
          me={me}
          people={people}
          directory={directory}
          onAdded={() => void open.reloadMembers()}
        />
      )}
      {dialog === 'directory' && (
        <DirectoryDialog
          people={directory}
          me={me}
          onPick={(p) => void startDm(p)}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === 'group' && (
        <NewGroupDialog
          people={directory}
          me={me}
          onClose={() => setDialog(null)}
          onCreated={(id) => {
            setDialog(null);
            wanted.current = id;
            void reload();
          }}
        />
      )}
      {dialog === 'link' && (
        <LinkPicker
          onClose={() => setDialog(null)}
          onPick={(l) => {
            setLink(l);
            setDialog(null);
          }}
        />
      )}
    </div>
  );
}
