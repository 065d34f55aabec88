// The page's left rail: starting conversations, the search, the groups and direct messages.
import { memo, useState } from 'react';
import type { Conversation, DirectoryPerson } from '../../team-server/chat/chatTypes';
import { Avatar } from '../../ui/Avatar';
import { members_text, unread_text } from './layout';

export function ConversationRow(props: {
  c: Conversation;
  person?: DirectoryPerson;
  selected: boolean;
  onSelect: () => void;
}) {
  const { c, person } = props;
  const line =
    c.topic ||
    (c.kind === 'dm'
      ? person?.presence === 'online'
        ? 'Online now'
        : 'Direct message'
      : members_text(c.member_count ?? 0));
  return (
    <li>
      <button
        type="button"
        className={'chat-row' + (props.selected ? ' selected' : '')}
        aria-current={props.selected ? 'true' : undefined}
        onClick={props.onSelect}
      >
        {c.kind === 'dm' ? (
          <Avatar
            name={c.name}
            id={c.dm_user_id}
            src={person?.avatar}
            presence={person?.presence ?? 'offline'}
            size={30}
          />
        ) : (
          <span className="chat-tile" aria-hidden="true">
            {Array.from(c.name.trim())[0]?.toUpperCase() ?? '#'}
          </span>
        )}
        <span className="chat-row-text">
          <span className="chat-row-name">{c.name}</span>
          <span className="chat-row-line">{line}</span>
        </span>
        {c.unread > 0 && <span className="chat-badge">{unread_text(c.unread)}</span>}
      </button>
    </li>
  );
}

export const ChatRail = memo(function ChatRail(props: {
  channels: Conversation[];
  people: Map<string, DirectoryPerson>;
  selected: string | null;
  dms: boolean;
  onSelect: (id: string) => void;
  onNewDm: () => void;
  onNewGroup: () => void;
}) {
  const [q, setQ] = useState('');
  const [filter, setFilter] = useState<'all' | 'unread'>('all');
  const [menu, setMenu] = useState(false);
  const text = q.trim().toLowerCase();
  const shown = props.channels.filter(
    (c) =>
      (text === '' || c.name.toLowerCase().includes(text)) && (filter === 'all' || c.unread > 0),
  );
  const groups = shown.filter((c) => c.kind !== 'dm');
  const dms = props.dms ? shown.filter((c) => c.kind === 'dm') : [];
  const row = (c: Conversation) => (
    <ConversationRow
      key={c.id}
      c={c}
      person={c.dm_user_id ? props.people.get(c.dm_user_id) : undefined}
      selected={c.id === props.selected}
      onSelect={() => props.onSelect(c.id)}
    />
  );
  return (
    <aside className="chat-rail" aria-label="Conversations">
      <div className="chat-rail-head">
        <h2>Conversations</h2>
        <button
          type="button"
          className="chat-icon-btn"
          title="Start a conversation"
          aria-expanded={menu}
          onClick={() => setMenu((m) => !m)}
        >
          +
        </button>
        {menu && (
          <div className="chat-start-menu popup-surface" role="menu">
            {props.dms && (
              <button
                type="button"
                role="menuitem"
                className="vx-menu-entry"
                onClick={() => {
                  setMenu(false);
                  props.onNewDm();
                }}
              >
                <b>Direct message</b>
                <span className="chat-dim">A private 1-1 with one colleague</span>
              </button>
            )}
            <button
              type="button"
              role="menuitem"
              className="vx-menu-entry"
              onClick={() => {
                setMenu(false);
                props.onNewGroup();
              }}
            >
              <b>Group</b>
              <span className="chat-dim">A named, private conversation with several people</span>
            </button>
          </div>
        )}
      </div>
      <input
        className="chat-search"
        placeholder="Search conversations…"
        value={q}
        onChange={(e) => setQ(e.target.value)}
      />
      <div className="ui-seg chat-filter" role="group" aria-label="Show">
        {(['all', 'unread'] as const).map((f) => (
          <button
            key={f}
            type="button"
            className={'ui-seg-btn' + (filter === f ? ' on' : '')}
            aria-pressed={filter === f}
            onClick={() => setFilter(f)}
          >
            {f === 'all' ? 'All' : 'Unread'}
          </button>
        ))}
      </div>
      <div className="chat-rail-lists">
        {shown.length === 0 ? (
          <p className="chat-dim chat-none">
            {filter === 'unread' ? 'Nothing unread.' : 'No conversations yet.'}
          </p>
        ) : null}
        <div className="chat-section">
          <h3>Groups</h3>
          <button
            type="button"
            className="chat-icon-btn"
            title="New group"
            onClick={props.onNewGroup}
          >
            +
          </button>
        </div>
        {groups.length ? (
          <ul className="chat-rows">{groups.map(row)}</ul>
        ) : (
          <p className="chat-dim chat-none">No groups yet.</p>
        )}
        {props.dms && (
          <>
            <div className="chat-section">
              <h3>Direct messages</h3>
              <button
                type="button"
                className="chat-icon-btn"
                title="Message someone"
                onClick={props.onNewDm}
              >
                +
              </button>
            </div>
            {dms.length ? (
              <ul className="chat-rows">{dms.map(row)}</ul>
            ) : (
              <p className="chat-dim chat-none">No direct messages yet.</p>
            )}
          </>
        )}
      </div>
    </aside>
  );
});
