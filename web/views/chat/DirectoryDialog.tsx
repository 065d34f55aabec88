// The company directory: pick a colleague to message.
import { useState } from 'react';
import type { DirectoryPerson } from '../../team-server/chat/chatTypes';
import { Avatar } from '../../ui/Avatar';
import { DialogFrame } from '../../ui/DialogFrame';
import { by_presence, matches, presence_label } from './people';

export function DirectoryDialog(props: {
  people: DirectoryPerson[];
  me: string;
  onPick: (p: DirectoryPerson) => void;
  onClose: () => void;
}) {
  const [q, setQ] = useState('');
  const shown = by_presence(props.people.filter((p) => p.id !== props.me && matches(p, q)));
  return (
    <DialogFrame label="Directory" title="Directory" onClose={props.onClose} className="chat-dlg">
      <input
        className="dlg-field chat-dlg-search"
        placeholder="Search by name or email"
        value={q}
        autoFocus
        onChange={(e) => setQ(e.target.value)}
      />
      <ul className="chat-people">
        {shown.map((p) => (
          <li key={p.id}>
            <button type="button" className="chat-person" onClick={() => props.onPick(p)}>
              <Avatar name={p.name} id={p.id} src={p.avatar} presence={p.presence} size={30} />
              <span className="chat-person-name">{p.name}</span>
              <span className="chat-dim">{presence_label(p.presence)}</span>
            </button>
          </li>
        ))}
      </ul>
      {shown.length === 0 && <p className="chat-dim chat-none">Nobody matches that.</p>}
    </DialogFrame>
  );
}
