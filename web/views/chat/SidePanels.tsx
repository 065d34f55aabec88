// The side panels of the page: the conversation's details and its members.
import { memo } from 'react';
import type {
  ChatMember,
  ChatMessage,
  Conversation,
  DirectoryPerson,
} from '../../team-server/chat/chatTypes';
import { Avatar } from '../../ui/Avatar';
import { AddPeople } from './AddPeople';
import { time_label } from './layout';

const online = (people: Map<string, DirectoryPerson>, id: string) =>
  people.get(id)?.presence === 'online';

/** Drawn again only when its props change: `shared` keeps its identity while messages without
 *  links arrive. */
export const DetailsPanel = memo(function DetailsPanel(props: {
  c: Conversation;
  members: ChatMember[];
  shared: ChatMessage[];
  people: Map<string, DirectoryPerson>;
  onViewAll: () => void;
}) {
  const { c, people, shared } = props;
  const person = c.dm_user_id ? people.get(c.dm_user_id) : undefined;
  return (
    <aside className="chat-side" aria-label="Details">
      {c.kind === 'dm' ? (
        <>
          <h3>Conversation details</h3>
          <div className="chat-dm-card">
            <Avatar name={c.name} id={c.dm_user_id} src={person?.avatar} size={64} />
            <b>{c.name}</b>
            <span className="chat-dim">
              {person?.presence === 'online' ? 'Online now' : 'Offline'}
            </span>
          </div>
        </>
      ) : (
        <>
          <h3>Group details</h3>
          <h4>About this group</h4>
          <p className="chat-dim">
            {c.topic ||
              'No description yet. A sentence here tells a new member what the group is for.'}
          </p>
          <dl className="chat-facts">
            <dt>Members</dt>
            <dd>{c.member_count ?? props.members.length}</dd>
            <dt>Private</dt>
            <dd>{c.is_private === false ? 'No — anyone in the company' : 'Yes — invited only'}</dd>
          </dl>
          <div className="chat-side-head">
            <h4>Members</h4>
            <button type="button" className="chat-text-btn" onClick={props.onViewAll}>
              View all
            </button>
          </div>
          {props.members.length === 0 ? (
            <p className="chat-dim">No members loaded.</p>
          ) : (
            <ul className="chat-member-list">
              {props.members.slice(0, 6).map((m) => (
                <li key={m.id}>
                  <Avatar name={m.name} id={m.id} src={m.avatar} size={24} />
                  <span>{m.name}</span>
                  <span className="chat-dim">
                    {online(people, m.id) ? 'Online' : m.role === 'owner' ? 'Owner' : 'Member'}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      <h4>Shared items</h4>
      {shared.length === 0 ? (
        <p className="chat-dim">Nothing shared yet. Use 📎 to attach a project or item.</p>
      ) : (
        <ul className="chat-shared">
          {shared.map((m) => (
            <li key={m.id}>
              <b>{m.link?.item_name || m.link?.label || 'Linked item'}</b>
              <span className="chat-dim">{m.author + ' · ' + time_label(m.created_at)}</span>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
});

export function MembersPanel(props: {
  c: Conversation;
  members: ChatMember[];
  me: string;
  people: Map<string, DirectoryPerson>;
  directory: DirectoryPerson[];
  onAdded: () => void;
}) {
  const { c } = props;
  return (
    <aside className="chat-side" aria-label="Members">
      <h3>
        Members <span className="chat-dim">{props.members.length}</span>
      </h3>
      <ul className="chat-member-list">
        {props.members.map((m) => (
          <li key={m.id}>
            <Avatar name={m.name} id={m.id} src={m.avatar} size={28} />
            <span className="chat-member-text">
              <span>
                {m.name}
                {m.id === props.me ? ' (you)' : ''}
              </span>
              <span className="chat-dim">
                {(m.role === 'owner' ? 'Owner' : 'Member') +
                  ' · ' +
                  (online(props.people, m.id) ? 'Online' : 'Offline')}
              </span>
              <span className="chat-dim">
                {m.history_from > 0
                  ? 'Sees messages since ' + new Date(m.history_from).toLocaleDateString('en-GB')
                  : 'Sees full history'}
              </span>
            </span>
          </li>
        ))}
      </ul>
      {c.kind === 'dm' ? (
        <p className="chat-dim">
          A direct message is just the two of you. To bring more people in, start a group with the +
          next to Groups.
        </p>
      ) : (
        <>
          <h4>Add people</h4>
          <AddPeople
            channelId={c.id}
            people={props.directory}
            members={props.members}
            onAdded={props.onAdded}
          />
        </>
      )}
    </aside>
  );
}
