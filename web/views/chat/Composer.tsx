// The composer: the typing line, the reply and link being prepared, @-suggestions, the text
// field with its emoji sheet, and Send.
import { memo, useRef, useState } from 'react';
import type {
  ChatMessage,
  Conversation,
  DirectoryPerson,
  PendingLink,
} from '../../team-server/chat/chatTypes';
import { Avatar } from '../../ui/Avatar';
import { EmojiSheet } from './EmojiSheet';
import { typing_line } from './layout';
import { apply_pick, suggestion_query, suggestions } from './mentions';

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
  onMention: (id: string) => void;
  onSend: () => void;
}) {
  const [emoji, setEmoji] = useState(false);
  const lastTyping = useRef(0);
  const query = suggestion_query(props.text);
  const hits = query === null ? [] : suggestions(props.people, props.me, query);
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
      {hits.length > 0 && (
        <ul className="chat-suggest popup-surface" role="listbox" aria-label="People to mention">
          {hits.map((p) => (
            <li key={p.id}>
              <button
                type="button"
                className="vx-popup-row chat-suggest-row"
                onClick={() => {
                  props.setText(apply_pick(props.text, p.name));
                  props.onMention(p.id);
                }}
              >
                <Avatar name={p.name} id={p.id} src={p.avatar} size={20} />
                {p.name}
                <span className="chat-dim">{p.email}</span>
              </button>
            </li>
          ))}
        </ul>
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
        <textarea
          className="chat-input"
          rows={1}
          placeholder={placeholder_of(props.conversation)}
          disabled={disabled}
          value={props.text}
          onChange={(e) => change(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              props.onSend();
            }
          }}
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
