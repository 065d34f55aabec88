// The chat dock: a movable round button with the unread count, a small messenger panel, and
// toasts for new messages from other people. Shown only while chat is available; on the chat
// page only its toasts show.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import { chatApi } from '../../team-server/chat/chatApi';
import type { ChatEvent } from '../../team-server/chat/chatEvents';
import { POLICY_EVENT, chat_available } from '../../team-server/chat/chatPolicy';
import { add_messages, apply_reaction_event } from '../../team-server/chat/normalise';
import { open_channel } from '../../team-server/chat/pending';
import type { DirectoryPerson, PendingLink } from '../../team-server/chat/chatTypes';
import { mentionedIn } from '../../ui/mentionText';
import { mentions_everyone } from '../chat/mentions';
import { local_get, local_set } from '../../team-server/localKeys';
import { list_people } from '../../team-server/people';
import { LinkPicker } from '../chat/LinkPicker';
import { NewGroupDialog } from '../chat/NewGroupDialog';
import { conversation_on_page, own_id } from '../chat/chatShell';
import { unread_text } from '../chat/layout';
import {
  failure_text,
  useChatStream,
  useConversations,
  useOpenConversation,
} from '../chat/useChat';
import { DockConversation } from './DockConversation';
import { DockList } from './DockList';
import { DockToasts } from './DockToasts';
import { NewMessagePicker, type Connection } from './NewMessagePicker';
import {
  LAST_KEY,
  LIST_MS,
  POS_KEY,
  CLOSE_DOCK_EVENT,
  button_title,
  store_tab,
  stored_tab,
  tab_of,
  unread_counts,
  type DockTab,
} from './dockState';
import {
  content_room,
  dock_box,
  moved_by_key,
  panel_place,
  panel_size,
  stored_pos,
  clamp_pos,
  resized_pos,
  toast_place,
  type Pos,
} from './geometry';
import { ToastList, toast_for, type DockToast } from './toasts';
import '../chat/chat.css';
import './dock.css';

const win = () => ({ w: window.innerWidth, h: window.innerHeight });
const every = () => true;
const RELIST_MS = 300;
export const ROOM_VAR = '--dock-room';
const visible = () => document.visibilityState !== 'hidden';

export function ChatDock() {
  const [available, setAvailable] = useState(chat_available);
  useEffect(() => {
    const check = () => setAvailable(chat_available());
    window.addEventListener(POLICY_EVENT, check);
    window.addEventListener('velora:server-changed', check);
    return () => {
      window.removeEventListener(POLICY_EVENT, check);
      window.removeEventListener('velora:server-changed', check);
    };
  }, []);
  if (!available) return null;
  return <Dock />;
}

function Dock() {
  const view = useBoard((s) => s.view);
  const onChatPage = view === 'chat';
  const conv = useConversations(every, 'Chat is unreachable.');
  const me = own_id() || conv.me;
  const [pos, setPos] = useState<Pos>(() => stored_pos(local_get(POS_KEY), win()));
  const [size, setSize] = useState(win);
  const [open, setOpen] = useState(false);
  const [tab, setTabState] = useState<DockTab>(stored_tab);
  const [selected, setSelected] = useState<string | null>(() => local_get(LAST_KEY));
  const [text, setText] = useState('');
  const [link, setLink] = useState<PendingLink | null>(null);
  const [directory, setDirectory] = useState<DirectoryPerson[] | null>(null);
  const [picked, setPicked] = useState<DirectoryPerson[]>([]);
  const [connections, setConnections] = useState<Connection[]>([]);
  const [mode, setMode] = useState<'list' | 'picker'>('list');
  const [dialog, setDialog] = useState<'group' | 'link' | null>(null);
  const [starting, setStarting] = useState<string | null>(null);
  const [joining, setJoining] = useState<string | null>(null);
  const [toasts] = useState(() => new ToastList());
  const [showPane, setShowPane] = useState(false);
  const { reload, setError } = conv;
  // The chat page shows the conversation; the panel closes as it opens.
  if (onChatPage && open) setOpen(false);

  // A toast of a conversation the list does not hold yet (a group just made): its tab is chosen
  // once the next listing brings it.
  const [tabWhenListed, setTabWhenListed] = useState<string | null>(null);
  if (tabWhenListed !== null) {
    const listed = conv.channels.find((c) => c.id === tabWhenListed);
    if (listed) {
      setTabWhenListed(null);
      if (selected === listed.id && tab_of(listed) !== tab) {
        setTabState(tab_of(listed));
        store_tab(tab_of(listed));
      }
    }
  }
  const current = conv.channels.find((c) => c.id === selected) ?? null;
  const paneShown = showPane && current !== null && tab_of(current) === tab;
  const openConv = useOpenConversation(open && paneShown ? selected : null, {
    page: 50,
    onRead: () => void reload(),
  });
  const { setMessages, react } = openConv;
  const people = useMemo(() => new Map((directory ?? []).map((p) => [p.id, p])), [directory]);
  const counts = unread_counts(conv.channels);

  const setTab = (t: DockTab) => {
    setTabState(t);
    store_tab(t);
  };
  const select = (id: string, t?: DockTab) => {
    if (t) setTab(t);
    setSelected(id);
    setShowPane(true);
    local_set(LAST_KEY, id);
    toasts.dropConversation(id);
  };

  // Listed when shown, on every view change, and every 15 s while the panel is open. The panel
  // closes when another page opens, so that it does not sit over the new page.
  const [shownView, setShownView] = useState(view);
  if (shownView !== view) {
    setShownView(view);
    if (open) setOpen(false);
  }
  useEffect(() => {
    void reload();
  }, [reload, view]);
  useEffect(() => {
    if (!open) return;
    const timer = setInterval(() => {
      if (visible()) void reload();
    }, LIST_MS);
    const onVisible = () => {
      if (visible()) void reload();
    };
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [open, reload]);

  // The directory is read once, when the panel first opens.
  const openPanel = () => {
    setOpen(true);
    if (directory !== null) return;
    setDirectory([]);
    chatApi
      .directory()
      .then(setDirectory)
      .catch(() => {});
  };

  useEffect(() => {
    const close = () => setOpen(false);
    window.addEventListener(CLOSE_DOCK_EVENT, close);
    return () => window.removeEventListener(CLOSE_DOCK_EVENT, close);
  }, []);

  useEffect(() => {
    let last = win();
    const onResize = () => {
      const from = last;
      const w = (last = win());
      setSize(w);
      setPos((p) => resized_pos(clamp_pos(p, from), from, w));
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  // A burst of messages lists the conversations once.
  const relist = useRef<ReturnType<typeof setTimeout> | null>(null);
  const relistSoon = () => {
    if (relist.current) return;
    relist.current = setTimeout(() => {
      relist.current = null;
      void reload();
    }, RELIST_MS);
  };
  useEffect(
    () => () => {
      if (relist.current) clearTimeout(relist.current);
    },
    [],
  );
  useChatStream((ev: ChatEvent) => {
    const s = { open, paneShown, selected, me };
    if (ev.type === 'reaction') {
      setMessages((list) => apply_reaction_event(list, ev, s.me));
      return;
    }
    if (ev.type !== 'message' || !ev.message) return;
    const m = ev.message;
    // The chat page hides the dock's list; leaving the page lists the conversations again.
    if (!onChatPage) relistSoon();
    if (s.open && s.paneShown && m.channel_id === s.selected) {
      setMessages((list) => add_messages(list, [m]));
      chatApi.mark_read(m.channel_id, m.seq).catch(() => {});
      return;
    }
    // Nor a toast for the conversation the chat page is showing.
    if (onChatPage && m.channel_id === conversation_on_page()) return;
    const t = toast_for(m, s.me);
    if (t) toasts.push(t);
  });

  const openFull = () => {
    if (selected) open_channel(selected);
    useBoard.getState().setView('chat');
    setOpen(false);
  };

  const send = async () => {
    const body = text.trim();
    const channel = selected;
    if (!body || !channel) return;
    const sentLink = link;
    const mentions = mentionedIn(body, picked);
    setText('');
    setLink(null);
    setPicked([]);
    try {
      await chatApi.send(channel, {
        body,
        mentions,
        mention_all: mentions_everyone(body),
        link: sentLink ? { board_id: sentLink.board_id, item_id: sentLink.item_id ?? null } : null,
      });
      await openConv.reloadLatest();
    } catch (e) {
      setText(body);
      setLink(sentLink);
      setError(failure_text(e, 'Message not sent.'));
    }
  };

  const startDm = async (userId: string) => {
    setStarting(userId);
    try {
      const id = await chatApi.open_dm(userId);
      if (!id) throw new Error('No conversation was returned.');
      await reload();
      setMode('list');
      select(id, 'chats');
    } catch (e) {
      setError(failure_text(e, 'Could not start that conversation.'));
    } finally {
      setStarting(null);
    }
  };

  const join = async (id: string) => {
    setJoining(id);
    try {
      await chatApi.join(id);
      await reload();
      select(id, 'groups');
    } catch (e) {
      setError(failure_text(e, 'Could not join that channel.'));
    } finally {
      setJoining(null);
    }
  };

  const loadConnections = () => {
    list_people()
      .then((list) =>
        setConnections(
          list
            .filter((p) => p.connection === 'connected')
            .map((p) => ({ id: p.id, name: p.name, email: p.email, avatar: p.avatar })),
        ),
      )
      .catch(() => setConnections([]));
  };

  // The toast column keeps one handler, so a render of the dock does not redraw it.
  const openToast = useRef((t: DockToast) => void t);
  useLayoutEffect(() => {
    openToast.current = (t: DockToast) => {
      const c = conv.channels.find((x) => x.id === t.conversation);
      toasts.drop(t.id);
      select(t.conversation, c ? tab_of(c) : undefined);
      setTabWhenListed(c ? null : t.conversation);
      setMode('list');
      openPanel();
    };
  });
  const onToast = useCallback((t: DockToast) => openToast.current(t), []);

  // The page's content keeps room below it for the button (the shell's content reads it).
  const room = onChatPage ? 0 : content_room(pos, size);
  useLayoutEffect(() => {
    const root = document.documentElement.style;
    root.setProperty(ROOM_VAR, room + 'px');
    return () => void root.removeProperty(ROOM_VAR);
  }, [room]);

  const panelAt = open ? panel_place(pos, size) : null;
  const panel = panel_size(size);
  const toastAt = toast_place(dock_box(pos, panelAt, size), size);
  const head = paneShown && current ? current.name : 'Messages';

  return (
    <>
      {!onChatPage && (
        <button
          type="button"
          className="dock-button"
          style={{ left: pos.x, top: pos.y }}
          title={button_title(counts.total)}
          aria-label={button_title(counts.total)}
          aria-expanded={open}
          onClick={() => (open ? setOpen(false) : openPanel())}
          onKeyDown={(e) => {
            const next = moved_by_key(pos, e.key, e.shiftKey, win());
            if (!next) return;
            e.preventDefault();
            setPos(next);
            local_set(POS_KEY, JSON.stringify(next));
          }}
        >
          <span aria-hidden="true">💬</span>
          {counts.total > 0 && (
            <span className="dock-count-badge">{unread_text(counts.total)}</span>
          )}
        </button>
      )}
      {open && !onChatPage && panelAt && (
        <div
          className="dock-panel"
          role="dialog"
          aria-label="Messages"
          style={{ left: panelAt.x, top: panelAt.y, width: panel.w, height: panel.h }}
        >
          <div className="dock-head">
            {paneShown && (
              <button
                type="button"
                className="chat-icon-btn"
                title="Back to the list"
                onClick={() => setShowPane(false)}
              >
                ←
              </button>
            )}
            <b className="dock-title">{head}</b>
            <button
              type="button"
              className="chat-icon-btn"
              title="New message"
              onClick={() => {
                loadConnections();
                setMode('picker');
              }}
            >
              ✎
            </button>
            <button
              type="button"
              className="chat-icon-btn"
              title="New group"
              onClick={() => {
                loadConnections();
                setDialog('group');
              }}
            >
              👥
            </button>
            <button
              type="button"
              className="chat-icon-btn"
              title="Open full chat"
              onClick={openFull}
            >
              ⤢
            </button>
            <button
              type="button"
              className="chat-icon-btn"
              title="Close"
              onClick={() => setOpen(false)}
            >
              ✕
            </button>
          </div>
          {conv.error && (
            <div className="dock-error" role="alert">
              {conv.error}
            </div>
          )}
          {mode === 'picker' ? (
            <NewMessagePicker
              connections={connections}
              directory={people}
              me={me}
              starting={starting}
              onPick={(id) => void startDm(id)}
              onBack={() => setMode('list')}
            />
          ) : (
            <>
              <div className="ui-seg dock-tabs" role="tablist">
                {(['chats', 'groups'] as const).map((t) => (
                  <button
                    key={t}
                    type="button"
                    role="tab"
                    aria-selected={tab === t}
                    className={'ui-seg-btn' + (tab === t ? ' on' : '')}
                    onClick={() => setTab(t)}
                  >
                    {t === 'chats' ? 'Chats' : 'Groups'}
                    {counts[t] > 0 && (
                      <span className="dock-tab-count">{unread_text(counts[t])}</span>
                    )}
                  </button>
                ))}
              </div>
              {paneShown && current ? (
                <DockConversation
                  c={current}
                  messages={openConv.messages}
                  members={openConv.members}
                  loading={openConv.loading}
                  me={me}
                  link={link}
                  text={text}
                  setText={setText}
                  people={directory ?? []}
                  onMention={(p) => setPicked((l) => [...l, p])}
                  onClearLink={() => setLink(null)}
                  onPickLink={() => setDialog('link')}
                  onReact={react}
                  onOpenLink={openFull}
                  onSend={() => void send()}
                />
              ) : (
                <DockList
                  tab={tab}
                  channels={conv.channels}
                  discoverable={conv.discoverable}
                  directory={directory ?? []}
                  people={people}
                  me={me}
                  selected={selected}
                  starting={starting}
                  joining={joining}
                  onSelect={(id) => select(id)}
                  onStart={(id) => void startDm(id)}
                  onJoin={(id) => void join(id)}
                  onOpenFull={openFull}
                />
              )}
              {paneShown ? null : (
                <div className="dock-pick">
                  <b>Pick a conversation</b>
                  <span>Choose a chat or group on the left, or start a new chat.</span>
                </div>
              )}
            </>
          )}
        </div>
      )}
      <DockToasts toasts={toasts} place={toastAt} onOpen={onToast} />
      {dialog === 'group' && (
        <NewGroupDialog
          people={connections}
          me={me}
          onClose={() => setDialog(null)}
          onCreated={(id) => {
            setDialog(null);
            void reload().then(() => select(id, 'groups'));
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
    </>
  );
}
