// The message area: day separators, grouped rows, the seen marker; kept scrolled to the end
// when a message arrives or another conversation opens.
import { Fragment, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { ChatMember, ChatMessage, Conversation } from '../../team-server/chat/chatTypes';
import { MessageItem, type MessageActions } from './MessageItem';
import { RowCache, quoted_messages, seen_marker } from './layout';

export const WINDOW = 150;

export function MessageList(props: {
  conversation: Conversation | null;
  loaded: boolean;
  messages: ChatMessage[];
  members: ChatMember[];
  me: string;
  canModerate: boolean;
  actions: MessageActions;
}) {
  const { messages, me } = props;
  const scroller = useRef<HTMLDivElement | null>(null);
  // Only the latest messages are drawn; scrolling to the top draws a page more, so a long
  // conversation costs the same to grow as a short one.
  const [shownCount, setShownCount] = useState(WINDOW);
  const from = Math.max(0, messages.length - shownCount);
  // Rows are kept between drawings: a new message lays out one row, not the window.
  const [cache] = useState(() => new RowCache());
  const rows = useMemo(
    () => cache.rows(messages.slice(Math.max(0, from - 1))).slice(from > 0 ? 1 : 0),
    [cache, messages, from],
  );
  const heightBefore = useRef<number | null>(null);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || heightBefore.current === null) return;
    el.scrollTop += el.scrollHeight - heightBefore.current;
    heightBefore.current = null;
  }, [shownCount]);
  const onScroll = () => {
    const el = scroller.current;
    if (!el || el.scrollTop > 120 || from === 0) return;
    heightBefore.current = el.scrollHeight;
    setShownCount((n) => n + WINDOW);
  };
  const quoted = useMemo(() => quoted_messages(rows, messages), [rows, messages]);
  const seen = useMemo(
    () => seen_marker(messages, props.members, me, from),
    [messages, props.members, me, from],
  );
  const id = props.conversation?.id;

  // Scrolled before the frame is painted, so an arrival costs one layout and one paint.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages.length, id]);
  const [shownFor, setShownFor] = useState(id);
  if (shownFor !== id) {
    setShownFor(id);
    setShownCount(WINDOW);
  }

  let empty = '';
  if (!props.loaded) empty = 'Loading conversations…';
  else if (!props.conversation) empty = 'Pick a conversation to start.';
  else if (messages.length === 0) empty = 'No messages yet. Say something.';

  return (
    <div className="chat-messages" ref={scroller} onScroll={onScroll}>
      {empty ? (
        <p className="chat-empty">{empty}</p>
      ) : (
        rows.map((r) => (
          <Fragment key={r.message.id}>
            {r.day && (
              <div className="chat-day" role="separator">
                <span>{r.day}</span>
              </div>
            )}
            <MessageItem
              m={r.message}
              mine={r.message.author_id === me}
              grouped={r.grouped}
              quoted={r.message.reply_to ? quoted.get(r.message.reply_to) : undefined}
              seen={seen?.messageId === r.message.id ? seen.members : undefined}
              canDelete={r.message.author_id === me || props.canModerate}
              actions={props.actions}
            />
          </Fragment>
        ))
      )}
    </div>
  );
}
