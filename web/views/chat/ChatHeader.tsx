// The selected conversation's name, who is in it, and the side panel toggles.
import { memo } from 'react';
import type { ChatMember, Conversation, DirectoryPerson } from '../../team-server/chat/chatTypes';
import { Avatar } from '../../ui/Avatar';
import { members_text } from './layout';

export const ChatHeader = memo(function ChatHeader(props: {
  c: Conversation | null;
  members: ChatMember[];
  people: Map<string, DirectoryPerson>;
  panel: 'details' | 'members' | null;
  onPanel: (p: 'details' | 'members') => void;
}) {
  const { c, people } = props;
  const online = props.members.filter((m) => people.get(m.id)?.presence === 'online').length;
  let line = '';
  if (c?.kind === 'dm') {
    line =
      c.dm_user_id && people.get(c.dm_user_id)?.presence === 'online' ? 'Online' : 'Direct message';
  } else if (c) {
    line = members_text(c.member_count ?? props.members.length) + ' · ' + online + ' online';
  }
  const faces = c && c.kind !== 'dm' ? props.members.slice(0, 3) : [];
  const rest = props.members.length - faces.length;
  return (
    <header className="chat-head">
      <div className="chat-head-text">
        <h2>{c?.name || 'Chat'}</h2>
        {line && <span className="chat-dim">{line}</span>}
      </div>
      {faces.length > 0 && (
        <div className="chat-head-faces" title={props.members.map((m) => m.name).join(', ')}>
          {faces.map((m) => (
            <Avatar key={m.id} name={m.name} id={m.id} src={m.avatar} size={24} />
          ))}
          {rest > 0 && <span className="chat-dim">{'+' + rest}</span>}
          <span className="chat-head-names chat-dim">{faces.map((m) => m.name).join(', ')}</span>
        </div>
      )}
      {c && (
        <div className="ui-seg chat-head-toggles">
          {(['members', 'details'] as const).map((p) => (
            <button
              key={p}
              type="button"
              className={'ui-seg-btn' + (props.panel === p ? ' on' : '')}
              aria-pressed={props.panel === p}
              onClick={() => props.onPanel(p)}
            >
              {p === 'members' ? 'Members' : 'Details'}
            </button>
          ))}
        </div>
      )}
    </header>
  );
});
