// The composer: the typing line, the reply and link being prepared, the text field with its
// @-mention offers and emoji sheet, and Send.
import { memo, useRef, useState } from 'react';
import type {
  ChatMessage,
  Conversation,
  DirectoryPerson,
  PendingLink,
} from '../../team-server/chat/chatTypes';
import { MentionInput } from '../../ui/MentionInput';
import { EmojiSheet } from './EmojiSheet';
import { typing_line } from './layout';

export const TYPING_EVERY_MS = 2500;

export function placeholder_of(c: Conversation | null): string {
  if (!c) return 'Select a conversation';
  return c.kind === 'dm' ? 'Message ' + c.name + '…' : 'Message the group…';
}

export const Composer = memo(function Composer(props: {
  conversation: Conversation | null;
  people: DirectoryPerson[];
  me: string;
  typing: string[];
  replyTo: ChatMessage | null;
  link: PendingLink | null;
  text: string;
  setText: (t: string) => void;
  onClearReply: () => void;
  onClearLink: () => void;
  onAttach: () => void;
  onTyping: () => void;
  onMention: (person: DirectoryPerson) => void;
  onSend: () => void;
}) {
  const [emoji, setEmoji] = useState(false);
  const lastTyping = useRef(0);
  const disabled = !props.conversation;

  const change = (t: string) => {
    props.setText(t);
    const now = Date.now();
    if (now - lastTyping.current >= TYPING_EVERY_MS) {
      lastTyping.current = now;
      props.onTyping();
    }
  };

  return (
    <div className="chat-compose-area">
      {props.typing.length > 0 && <div className="chat-typing">{typing_line(props.typing)}</div>}
      {props.replyTo && (
        <div className="chat-pending">
          {'Replying to ' + props.replyTo.author}
          <button type="button" aria-label="Stop replying" onClick={props.onClearReply}>
            ×
          </button>
        </div>
      )}
      {props.link && (
        <div className="chat-pending">
          {'📎 ' + props.link.label}
          <button type="button" aria-label="Remove link" onClick={props.onClearLink}>
            ×
          </button>
        </div>
      )}
      <div className="chat-composer">
        <button
          type="button"
          className="chat-icon-btn"
          title="Attach a project or item"
          disabled={disabled}
          onClick={props.onAttach}
        >
          📎
        </button>
        <MentionInput
          className="chat-input"
          placeholder={placeholder_of(props.conversation)}
          label="Message"
          disabled={disabled}
          value={props.text}
          onChange={change}
          people={props.people}
          me={props.me}
          onPick={props.onMention}
          submitOn="enter"
          onSubmit={props.onSend}
        />
        <div className="chat-emoji-wrap">
          <button
            type="button"
            className="chat-icon-btn"
            title="Emoji"
            aria-expanded={emoji}
            disabled={disabled}
            onClick={() => setEmoji((o) => !o)}
          >
            🙂
          </button>
          {emoji && (
            <EmojiSheet
              onPick={(e) => {
                props.setText(props.text + e);
              }}
            />
          )}
        </div>
        <button
          type="button"
          className="btn btn-primary"
          disabled={disabled || !props.text.trim()}
          onClick={props.onSend}
        >
          Send
        </button>
      </div>
    </div>
  );
});
