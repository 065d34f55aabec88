// A new private group: a name, a topic and the people in it.
import { useState } from 'react';
import { chatApi } from '../../team-server/chat/chatApi';
import { Avatar } from '../../ui/Avatar';
import { DialogFrame } from '../../ui/DialogFrame';
import { matches } from './people';
import { failure_text } from './useChat';

export interface GroupCandidate {
  id: string;
  name: string;
  email?: string;
  avatar?: string | null;
}

export function NewGroupDialog(props: {
  people: GroupCandidate[];
  me: string;
  onCreated: (id: string) => void;
  onClose: () => void;
}) {
  const [name, setName] = useState('');
  const [topic, setTopic] = useState('');
  const [q, setQ] = useState('');
  const [chosen, setChosen] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const shown = props.people.filter((p) => p.id !== props.me && matches(p, q));

  const create = async () => {
    if (!name.trim()) {
      setError('Give it a name.');
      return;
    }
    setBusy(true);
    setError('');
    try {
      const body: Record<string, unknown> = {
        name: name.trim(),
        kind: 'group',
        is_private: true,
        members: chosen,
      };
      if (topic.trim()) body.topic = topic.trim();
      const id = await chatApi.create_conversation(body);
      if (!id) throw new Error('');
      props.onCreated(id);
    } catch (e) {
      setError(failure_text(e, 'Could not create that.'));
      setBusy(false);
    }
  };

  return (
    <DialogFrame label="New group" title="New group" onClose={props.onClose} className="chat-dlg">
      <p className="dlg-body chat-dim">
        A group is a named set of people talking. It is always private — nobody can find it or read
        it unless you add them.
      </p>
      <label className="dlg-label">
        Name
        <input
          className="dlg-field"
          placeholder="Site leads"
          value={name}
          autoFocus
          onChange={(e) => setName(e.target.value)}
        />
      </label>
      <label className="dlg-label">
        Topic <span className="chat-dim">optional</span>
        <input
          className="dlg-field"
          placeholder="What this is for"
          value={topic}
          onChange={(e) => setTopic(e.target.value)}
        />
      </label>
      <div className="dlg-label">Add people</div>
      <input
        className="dlg-field"
        placeholder="Search colleagues"
        value={q}
        onChange={(e) => setQ(e.target.value)}
      />
      <ul className="chat-people chat-people-short">
        {shown.map((p) => {
          const on = chosen.includes(p.id);
          return (
            <li key={p.id}>
              <button
                type="button"
                className={'chat-person' + (on ? ' on' : '')}
                aria-pressed={on}
                onClick={() => setChosen((c) => (on ? c.filter((x) => x !== p.id) : [...c, p.id]))}
              >
                <Avatar name={p.name} id={p.id} src={p.avatar} size={26} />
                <span className="chat-person-name">{p.name}</span>
                <span className="chat-check" aria-hidden="true">
                  {on ? '✓' : ''}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      {shown.length === 0 && <p className="chat-dim chat-none">Nobody matches that.</p>}
      {error && <p className="ui-note ui-note-error">{error}</p>}
      <div className="dlg-actions">
        <button type="button" className="btn" onClick={props.onClose}>
          Cancel
        </button>
        <button type="button" className="btn btn-primary" disabled={busy} onClick={create}>
          {busy ? 'Creating…' : 'Create group'}
        </button>
      </div>
    </DialogFrame>
  );
}
