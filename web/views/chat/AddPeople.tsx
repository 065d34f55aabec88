// Adding people to a group, with how much of its history they see.
import { useState } from 'react';
import { chatApi } from '../../team-server/chat/chatApi';
import type { ChatMember, DirectoryPerson, HistoryChoice } from '../../team-server/chat/chatTypes';

const HISTORY: [HistoryChoice, string][] = [
  ['all', 'All previous messages'],
  ['days30', 'Last 30 days'],
  ['days7', 'Last 7 days'],
  ['new', 'Only new messages from now'],
];

export function AddPeople(props: {
  channelId: string;
  people: DirectoryPerson[];
  members: ChatMember[];
  onAdded: () => void;
}) {
  const [open, setOpen] = useState(false);
  const [chosen, setChosen] = useState<string[]>([]);
  const [history, setHistory] = useState<HistoryChoice>('all');
  const outside = props.people.filter((p) => !props.members.some((m) => m.id === p.id));
  if (outside.length === 0) return null;
  const reset = () => {
    setOpen(false);
    setChosen([]);
    setHistory('all');
  };
  if (!open) {
    return (
      <button type="button" className="btn chat-add-people" onClick={() => setOpen(true)}>
        Add people
      </button>
    );
  }
  const add = async () => {
    try {
      await chatApi.add_members(props.channelId, chosen, history);
    } catch {
      // The members list shows what the server has.
    }
    reset();
    props.onAdded();
  };
  return (
    <div className="chat-add">
      <ul className="chat-people chat-people-short">
        {outside.map((p) => {
          const on = chosen.includes(p.id);
          return (
            <li key={p.id}>
              <label className="chat-toggle">
                <input
                  type="checkbox"
                  checked={on}
                  onChange={() =>
                    setChosen((c) => (on ? c.filter((x) => x !== p.id) : [...c, p.id]))
                  }
                />
                {p.name}
              </label>
            </li>
          );
        })}
      </ul>
      <fieldset className="chat-history">
        <legend>What history can they see?</legend>
        {HISTORY.map(([value, label]) => (
          <label key={value} className="chat-toggle">
            <input
              type="radio"
              name="chat-history"
              checked={history === value}
              onChange={() => setHistory(value)}
            />
            {label}
          </label>
        ))}
      </fieldset>
      <div className="dlg-actions">
        <button type="button" className="btn" onClick={reset}>
          Cancel
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={chosen.length === 0}
          onClick={add}
        >
          Add
        </button>
      </div>
    </div>
  );
}
