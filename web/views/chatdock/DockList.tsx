// The dock's list of one tab: its conversations, people to start a chat with, channels to join.
import { useState } from 'react';
import type {
  Conversation,
  DirectoryPerson,
  DiscoverableChannel,
} from '../../team-server/chat/chatTypes';
import { ConversationRow } from '../chat/ChatRail';
import { members_text } from '../chat/layout';
import { matches } from '../chat/people';
import type { DockTab } from './dockState';

export const START_HITS = 8;

export function DockList(props: {
  tab: DockTab;
  channels: Conversation[];
  discoverable: DiscoverableChannel[];
  directory: DirectoryPerson[];
  people: Map<string, DirectoryPerson>;
  me: string;
  selected: string | null;
  starting: string | null;
  joining: string | null;
  onSelect: (id: string) => void;
  onStart: (id: string) => void;
  onJoin: (id: string) => void;
  onOpenFull: () => void;
}) {
  const [q, setQ] = useState('');
  const text = q.trim().toLowerCase();
  const mine = props.channels.filter((c) => (props.tab === 'chats') === (c.kind === 'dm'));
  const shown = mine.filter(
    (c) =>
      text === '' ||
      c.name.toLowerCase().includes(text) ||
      (c.topic ?? '').toLowerCase().includes(text),
  );
  const dmNames = new Set(props.channels.filter((c) => c.kind === 'dm').map((c) => c.name));
  const start =
    props.tab === 'chats' && text !== ''
      ? props.directory
          .filter((p) => p.id !== props.me && !dmNames.has(p.name) && matches(p, text))
          .slice(0, START_HITS)
      : [];
  const joinable =
    props.tab === 'groups'
      ? props.discoverable.filter((d) => text === '' || d.name.toLowerCase().includes(text))
      : [];
  const nothing = shown.length === 0 && start.length === 0 && joinable.length === 0;
  return (
    <div className="dock-list">
      <div className="dock-search">
        <input
          className="chat-search"
          placeholder={props.tab === 'chats' ? 'Search people and chats' : 'Search groups'}
          value={q}
          onChange={(e) => setQ(e.target.value)}
        />
        {q && (
          <button
            type="button"
            className="chat-icon-btn"
            aria-label="Clear search"
            onClick={() => setQ('')}
          >
            ✕
          </button>
        )}
      </div>
      <div className="dock-list-rows">
        {shown.length > 0 && (
          <ul className="chat-rows">
            {shown.map((c) => (
              <ConversationRow
                key={c.id}
                c={c}
                person={c.dm_user_id ? props.people.get(c.dm_user_id) : undefined}
                selected={c.id === props.selected}
                onSelect={() => props.onSelect(c.id)}
              />
            ))}
          </ul>
        )}
        {start.length > 0 && (
          <>
            <h4 className="dock-section">Start a new chat</h4>
            <ul className="chat-rows">
              {start.map((p) => (
                <li key={p.id}>
                  <button type="button" className="chat-row" onClick={() => props.onStart(p.id)}>
                    <span className="chat-row-text">
                      <span className="chat-row-name">{p.name}</span>
                      <span className="chat-row-line">{p.email}</span>
                    </span>
                    <span aria-hidden="true">{props.starting === p.id ? '…' : '+'}</span>
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
        {joinable.length > 0 && (
          <>
            <h4 className="dock-section">Groups you can join</h4>
            <ul className="chat-rows">
              {joinable.map((d) => (
                <li key={d.id} className="dock-join">
                  <span className="chat-row-text">
                    <span className="chat-row-name">{d.name}</span>
                    <span className="chat-row-line">{d.topic || members_text(d.members ?? 0)}</span>
                  </span>
                  <button type="button" className="btn" onClick={() => props.onJoin(d.id)}>
                    {props.joining === d.id ? '…' : 'Join'}
                  </button>
                </li>
              ))}
            </ul>
          </>
        )}
        {nothing && (
          <div className="dock-nothing">
            <p className="chat-dim">
              {text
                ? 'Nothing matching “' + q.trim() + '”.'
                : props.tab === 'chats'
                  ? 'No direct messages yet.'
                  : 'No groups yet.'}
            </p>
            <button type="button" className="chat-text-btn" onClick={props.onOpenFull}>
              Open full chat
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
