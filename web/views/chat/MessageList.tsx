// The message area: day separators, grouped rows, the seen marker; kept scrolled to the end
// when a message arrives or another conversation opens.
import { Fragment, memo, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { ChatMember, ChatMessage, Conversation } from '../../team-server/chat/chatTypes';
import { MessageItem, type MessageActions } from './MessageItem';
import {
  RowCache,
  quoted_messages,
  row_blocks,
  same_items,
  seen_marker,
  type RowBlock,
} from './layout';

export const WINDOW = 100;
/** Rows let past the window while the reader stays at the end, before the oldest go at once:
 *  an arrival then adds one row and moves none of the others. */
export const SLACK = 30;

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
  // conversation costs the same to grow as a short one. The count drawn is kept as it was at a
  // given length and grows with the messages since, so an arrival sets no state of its own (a
  // state set while drawing would draw the list twice).
  const id = props.conversation?.id;
  const [shown, setShown] = useState({ id, count: WINDOW, at: messages.length });
  let view = shown;
  if (view.id !== id) view = { id, count: WINDOW, at: messages.length };
  else if (messages.length < view.at) view = { ...view, at: messages.length };
  // Every arrival brings the list to its end, where the window is trimmed.
  const grown = messages.length - view.at;
  if (grown > 0 && view.count + grown > WINDOW + SLACK) {
    view = { id, count: WINDOW, at: messages.length };
  }
  if (view !== shown) setShown(view);
  const shownCount = view.count + messages.length - view.at;
  const from = Math.max(0, messages.length - shownCount);
  // Rows are kept between drawings: a new message lays out one row, not the window.
  const [cache] = useState(() => new RowCache());
  const rows = useMemo(() => cache.rows(messages, from), [cache, messages, from]);
  // Rows drawn above push the rows in view down; the list follows by as much.
  const heightBefore = useRef<number | null>(null);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || heightBefore.current === null) return;
    el.scrollTop += el.scrollHeight - heightBefore.current;
    heightBefore.current = null;
  }, [shownCount]);
  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    if (el.scrollTop > 120 || from === 0) return;
    heightBefore.current = el.scrollHeight;
    // Counted from what is drawn now: the arrivals since are in it, and a trim waits for the next.
    setShown({ id, count: shownCount + WINDOW, at: messages.length });
  };
  const quoted = useMemo(() => quoted_messages(rows, messages), [rows, messages]);
  const seen = useMemo(
    () => seen_marker(messages, props.members, me, from),
    [messages, props.members, me, from],
  );

  // Scrolled before the frame is painted: the one layout of an arrival, from the list down.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages.length, id]);

  const blocks = useMemo(() => row_blocks(rows, quoted, seen), [rows, quoted, seen]);

  let empty = '';
  if (!props.loaded) empty = 'Loading conversations…';
  else if (!props.conversation) empty = 'Pick a conversation to start.';
  else if (messages.length === 0) empty = 'No messages yet. Say something.';

  return (
    <div className="chat-list">
      <div className="chat-messages" ref={scroller} onScroll={onScroll}>
        {empty ? (
          <p className="chat-empty">{empty}</p>
        ) : (
          blocks.map((b) => (
            <Rows
              key={b.key}
              block={b}
              me={me}
              canModerate={props.canModerate}
              actions={props.actions}
            />
          ))
        )}
      </div>
    </div>
  );
}

// A block whose rows, quotes and seen marker are unchanged is not drawn again, so an arrival
// renders the last block, not the window. Each block is a box of its own, which the browser
// neither lays out nor paints while it is out of sight.
const Rows = memo(
  function Rows(props: {
    block: RowBlock;
    me: string;
    canModerate: boolean;
    actions: MessageActions;
  }) {
    const { block, me } = props;
    return (
      <div className="chat-block">
        {block.rows.map((r, k) => (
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
              quoted={block.quoted[k]}
              seen={block.seen?.messageId === r.message.id ? block.seen.members : undefined}
              canDelete={r.message.author_id === me || props.canModerate}
              actions={props.actions}
            />
          </Fragment>
        ))}
      </div>
    );
  },
  (a, b) =>
    a.me === b.me &&
    a.canModerate === b.canModerate &&
    a.actions === b.actions &&
    same_items(a.block.rows, b.block.rows) &&
    same_items(a.block.quoted, b.block.quoted) &&
    a.block.seen?.messageId === b.block.seen?.messageId &&
    same_items(a.block.seen?.members ?? [], b.block.seen?.members ?? []),
);
