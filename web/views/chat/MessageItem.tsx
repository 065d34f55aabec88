// One message of the list: its author, body, quote, link, reactions, seen marker and actions.
// Every text is drawn as text; mentions are their own text nodes.
import { memo, useState } from 'react';
import type { ChatLink, ChatMember, ChatMessage } from '../../team-server/chat/chatTypes';
import { Avatar } from '../../ui/Avatar';
import { QUICK_REACTIONS } from './emoji';
import { quote_text, time_label } from './layout';
import { body_parts } from './mentions';

export interface MessageActions {
  react: (m: ChatMessage, emoji: string) => void;
  reply: (m: ChatMessage) => void;
  edit: (m: ChatMessage, body: string) => void;
  remove: (m: ChatMessage) => void;
  openLink: (link: ChatLink) => void;
}

export function Body({ m }: { m: ChatMessage }) {
  if (m.deleted_at) return <span className="chat-deleted">Message deleted</span>;
  return (
    <>
      {body_parts(m.body, m.mentions).map((p, i) =>
        p.mention ? (
          <span key={i} className="chat-mention">
            {p.text}
          </span>
        ) : (
          p.text
        ),
      )}
    </>
  );
}

export function LinkButton(props: {
  link: ChatLink;
  onOpen: (l: ChatLink) => void;
  dock?: boolean;
}) {
  const { link } = props;
  const icon = props.dock ? link.icon || '📋' : link.item_id ? '◱' : '▦';
  return (
    <button
      type="button"
      className="chat-link-btn"
      title="Open this in the board"
      onClick={() => props.onOpen(link)}
    >
      <span aria-hidden="true">{icon}</span>
      <span className="chat-link-label">{link.label || link.item_name || 'Linked item'}</span>
      {!props.dock && <span className="chat-link-open">Open</span>}
    </button>
  );
}

export function Reactions(props: { m: ChatMessage; onReact: (m: ChatMessage, e: string) => void }) {
  if (props.m.reactions.length === 0) return null;
  return (
    <div className="chat-reactions">
      {props.m.reactions.map((r) => (
        <button
          key={r.emoji}
          type="button"
          className={'chat-reaction' + (r.mine ? ' mine' : '')}
          aria-pressed={r.mine}
          onClick={() => props.onReact(props.m, r.emoji)}
        >
          {r.emoji} {r.count}
        </button>
      ))}
    </div>
  );
}

function SeenBy({ members }: { members: ChatMember[] }) {
  if (members.length === 0) {
    return (
      <div className="chat-seen" title="Nobody has opened this yet">
        ✓✓ Sent
      </div>
    );
  }
  const names = members.slice(0, 3);
  const rest = members.length - names.length;
  return (
    <div className="chat-seen">
      <span className="chat-seen-faces">
        {names.map((x) => (
          <Avatar key={x.id} name={x.name} id={x.id} src={x.avatar} size={16} />
        ))}
      </span>
      {'Seen by ' + names.map((x) => x.name).join(', ') + (rest > 0 ? ' +' + rest : '')}
    </div>
  );
}

export const MessageItem = memo(function MessageItem(props: {
  m: ChatMessage;
  mine: boolean;
  grouped: boolean;
  quoted?: ChatMessage;
  seen?: ChatMember[];
  canDelete: boolean;
  actions: MessageActions;
}) {
  const { m, mine, actions } = props;
  const [editing, setEditing] = useState<string | null>(null);
  // The tools are made when the pointer or the focus comes to the row, not with every row: they
  // are most of a row's elements, and a new message would make them all for nobody.
  const [reached, setReached] = useState(false);
  if (m.kind === 'system') {
    return (
      <div className="chat-system" data-message-id={m.id}>
        {m.body}
      </div>
    );
  }
  return (
    <div
      className={'chat-msg' + (mine ? ' mine' : '') + (props.grouped ? ' grouped' : '')}
      data-message-id={m.id}
      onMouseEnter={reached ? undefined : () => setReached(true)}
      onFocus={reached ? undefined : () => setReached(true)}
    >
      <div className="chat-msg-side">
        {!mine && !props.grouped && (
          <Avatar name={m.author} id={m.author_id} src={m.avatar} size={32} />
        )}
      </div>
      <div className="chat-msg-main">
        {!props.grouped && (
          <div className="chat-msg-head">
            <span className="chat-msg-author">{mine ? 'You' : m.author}</span>
            <span className="chat-msg-time">{time_label(m.created_at)}</span>
            {m.edited_at && !m.deleted_at ? <span className="chat-dim">edited</span> : null}
          </div>
        )}
        {props.quoted && (
          <div className="chat-quote">
            <b>{props.quoted.author}</b> {quote_text(props.quoted.body)}
          </div>
        )}
        {editing !== null ? (
          <div className="chat-edit">
            <textarea
              className="chat-edit-field"
              value={editing}
              autoFocus
              onChange={(e) => setEditing(e.target.value)}
            />
            <div className="chat-edit-actions">
              <button
                type="button"
                className="btn btn-primary"
                disabled={!editing.trim()}
                onClick={() => {
                  actions.edit(m, editing);
                  setEditing(null);
                }}
              >
                Save
              </button>
              <button type="button" className="btn" onClick={() => setEditing(null)}>
                Cancel
              </button>
            </div>
          </div>
        ) : (
          <div className={'chat-bubble' + (m.deleted_at ? ' deleted' : '')}>
            <Body m={m} />
          </div>
        )}
        {m.link && !m.deleted_at && <LinkButton link={m.link} onOpen={actions.openLink} />}
        <Reactions m={m} onReact={actions.react} />
        {props.seen && <SeenBy members={props.seen} />}
      </div>
      {reached && !m.deleted_at && editing === null && (
        <div className="chat-msg-tools">
          {QUICK_REACTIONS.map((e) => (
            <button key={e} type="button" title={'React ' + e} onClick={() => actions.react(m, e)}>
              {e}
            </button>
          ))}
          <button type="button" title="Reply" onClick={() => actions.reply(m)}>
            ↩
          </button>
          {mine && (
            <button type="button" title="Edit" onClick={() => setEditing(m.body)}>
              ✎
            </button>
          )}
          {props.canDelete && (
            <button
              type="button"
              title={mine ? 'Delete' : 'Delete (moderator)'}
              onClick={() => actions.remove(m)}
            >
              🗑
            </button>
          )}
        </div>
      )}
    </div>
  );
});
