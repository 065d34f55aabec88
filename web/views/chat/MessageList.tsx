// The message area: day separators, grouped rows, the seen marker; kept scrolled to the end
// when a message arrives or another conversation opens.
import { Fragment, useEffect, useMemo, useRef } from 'react';
import type { ChatMember, ChatMessage, Conversation } from '../../team-server/chat/chatTypes';
import { MessageItem, type MessageActions } from './MessageItem';
import { message_rows, seen_marker } from './layout';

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
  const rows = useMemo(() => message_rows(messages), [messages]);
  const byId = useMemo(() => new Map(messages.map((m) => [m.id, m])), [messages]);
  const seen = useMemo(
    () => seen_marker(messages, props.members, me),
    [messages, props.members, me],
  );
  const id = props.conversation?.id;

  useEffect(() => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages.length, id]);

  let empty = '';
  if (!props.loaded) empty = 'Loading conversations…';
  else if (!props.conversation) empty = 'Pick a conversation to start.';
  else if (messages.length === 0) empty = 'No messages yet. Say something.';

  return (
    <div className="chat-messages" ref={scroller} data-scroll-reset>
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
              quoted={r.message.reply_to ? byId.get(r.message.reply_to) : undefined}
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
