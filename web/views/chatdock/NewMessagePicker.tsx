// The dock's new-message picker: the user's connections, to message one of them.
import { useEffect, useState } from 'react';
import type { DirectoryPerson } from '../../team-server/chat/chatTypes';
import { Avatar } from '../../ui/Avatar';
import { by_presence, matches, presence_label } from '../chat/people';

export interface Connection {
  id: string;
  name: string;
  email?: string;
  avatar?: string | null;
}

export function NewMessagePicker(props: {
  connections: Connection[];
  directory: Map<string, DirectoryPerson>;
  me: string;
  starting: string | null;
  onPick: (id: string) => void;
  onBack: () => void;
}) {
  const [q, setQ] = useState('');
  const { onBack } = props;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onBack();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onBack]);
  const all = props.connections
    .filter((c) => c.id !== props.me)
    .map((c) => ({ ...c, presence: props.directory.get(c.id)?.presence }));
  const shown = by_presence(all.filter((c) => matches(c, q)));
  return (
    <div className="dock-picker">
      <div className="dock-picker-head">
        <button type="button" className="chat-icon-btn" aria-label="Back" onClick={props.onBack}>
          ←
        </button>
        <b>New message</b>
      </div>
      <input
        className="chat-search"
        placeholder="Search your connections"
        value={q}
        autoFocus
        onChange={(e) => setQ(e.target.value)}
      />
      <div className="chat-dim dock-count">
        {all.length + ' connection' + (all.length === 1 ? '' : 's')}
      </div>
      <ul className="chat-people">
        {shown.map((c) => (
          <li key={c.id}>
            <button type="button" className="chat-person" onClick={() => props.onPick(c.id)}>
              <Avatar
                name={c.name}
                id={c.id}
                src={c.avatar}
                presence={c.presence ?? 'offline'}
                size={28}
              />
              <span className="chat-person-name">{c.name}</span>
              <span className="chat-dim">
                {props.starting === c.id ? '…' : presence_label(c.presence)}
              </span>
            </button>
          </li>
        ))}
      </ul>
      {all.length === 0 ? (
        <p className="chat-dim chat-none">
          You have no connections yet. Add people from Connections first.
        </p>
      ) : shown.length === 0 ? (
        <p className="chat-dim chat-none">Nobody matches that.</p>
      ) : null}
    </div>
  );
}
