// The dock's conversation pane: its messages, the pending link, the emoji list and composer.
import { useEffect, useRef, useState } from 'react';
import type {
  ChatLink,
  ChatMember,
  ChatMessage,
  Conversation,
  DirectoryPerson,
  PendingLink,
} from '../../team-server/chat/chatTypes';
import { Avatar } from '../../ui/Avatar';
import { MentionInput } from '../../ui/MentionInput';
import { Body, LinkButton, Reactions } from '../chat/MessageItem';
import { DOCK_EMOJI, DOCK_QUICK_REACTIONS } from '../chat/emoji';
import { seen_marker, time_label } from '../chat/layout';

function Seen(props: { c: Conversation; members: ChatMember[] }) {
  const names = props.members.map((m) => m.name);
  if (names.length === 0) {
    return (
      <div className="chat-seen" title="Delivered — not opened yet">
        ✓ Sent
      </div>
    );
  }
  const text =
    props.c.kind === 'dm'
      ? '✓✓ Seen'
      : '✓✓ Seen by ' +
        names.slice(0, 2).join(', ') +
        (names.length > 2 ? ' +' + (names.length - 2) : '');
  return (
    <div className="chat-seen" title={'Seen by ' + names.join(', ')}>
      {text}
    </div>
  );
}

export function DockConversation(props: {
  c: Conversation;
  messages: ChatMessage[];
  members: ChatMember[];
  loading: boolean;
  me: string;
  link: PendingLink | null;
  text: string;
  setText: (t: string) => void;
  /** The people who may be mentioned. */
  people: DirectoryPerson[];
  onMention: (person: DirectoryPerson) => void;
  onClearLink: () => void;
  onPickLink: () => void;
  onReact: (m: ChatMessage, emoji: string) => void;
  onOpenLink: (l: ChatLink) => void;
  onSend: () => void;
}) {
  const { c, messages, me } = props;
  const [emoji, setEmoji] = useState(false);
  const scroller = useRef<HTMLDivElement | null>(null);
  const seen = seen_marker(messages, props.members, me);
  useEffect(() => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages.length, c.id]);
  return (
    <div className="dock-convo">
      <div className="dock-messages" ref={scroller}>
        {messages.length === 0 ? (
          <p className="chat-dim chat-none">{props.loading ? 'Loading…' : 'No messages yet.'}</p>
        ) : (
          messages.map((m) => {
            const mine = m.author_id === me;
            return (
              <div key={m.id} className={'dock-msg' + (mine ? ' mine' : '')} data-message-id={m.id}>
                {!mine && <Avatar name={m.author} id={m.author_id} src={m.avatar} size={24} />}
                <div className="dock-msg-main">
                  <div className="chat-msg-head">
                    <span className="chat-msg-author">{mine ? 'You' : m.author}</span>
                    <span className="chat-msg-time">{time_label(m.created_at)}</span>
                  </div>
                  <div className={'chat-bubble' + (m.deleted_at ? ' deleted' : '')}>
                    <Body m={m} />
                  </div>
                  {m.link && !m.deleted_at && (
                    <LinkButton link={m.link} onOpen={props.onOpenLink} dock />
                  )}
                  <Reactions m={m} onReact={props.onReact} />
                  {seen?.messageId === m.id && <Seen c={c} members={seen.members} />}
                  {!m.deleted_at && (
                    <div className="dock-quick">
                      {DOCK_QUICK_REACTIONS.map((e) => (
                        <button
                          key={e}
                          type="button"
                          title={'React ' + e}
                          onClick={() => props.onReact(m, e)}
                        >
                          {e}
                        </button>
                      ))}
                    </div>
                  )}
                </div>
              </div>
            );
          })
        )}
      </div>
      {props.link && (
        <div className="chat-pending">
          {'📎 ' + props.link.label}
          <button type="button" title="Remove link" onClick={props.onClearLink}>
            ✕
          </button>
        </div>
      )}
      {emoji && (
        <div className="dock-emoji">
          {DOCK_EMOJI.map((e) => (
            <button
              key={e}
              type="button"
              className="chat-emoji"
              onClick={() => props.setText(props.text + e)}
            >
              {e}
            </button>
          ))}
        </div>
      )}
      <div className="dock-composer">
        <button
          type="button"
          className="chat-icon-btn"
          title="Insert emoji"
          aria-expanded={emoji}
          onClick={() => setEmoji((o) => !o)}
        >
          🙂
        </button>
        <button
          type="button"
          className="chat-icon-btn"
          title="Link a project or item"
          onClick={props.onPickLink}
        >
          @
        </button>
        <MentionInput
          className="chat-input"
          placeholder={'Message ' + c.name}
          label={'Message ' + c.name}
          value={props.text}
          onChange={props.setText}
          people={props.people}
          me={me}
          onPick={props.onMention}
          submitOn="enter"
          onSubmit={() => {
            setEmoji(false);
            props.onSend();
          }}
        />
        <button
          type="button"
          className="btn btn-primary"
          disabled={!props.text.trim()}
          onClick={() => {
            setEmoji(false);
            props.onSend();
          }}
        >
          Send
        </button>
      </div>
    </div>
  );
}
