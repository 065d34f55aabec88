// Link a project or one of its items to a message. Searches wait 180 ms after the last key.
import { useEffect, useState } from 'react';
import { chatApi, type LinkBoard, type LinkItem } from '../../team-server/chat/chatApi';
import type { PendingLink } from '../../team-server/chat/chatTypes';
import { DialogFrame } from '../../ui/DialogFrame';

export const SEARCH_DELAY_MS = 180;

// Busy until the answer for the text now in the field has come.
function useSearch<T>(q: string, find: (q: string) => Promise<T[]>): { hits: T[]; busy: boolean } {
  const [found, setFound] = useState<{ q: string | null; hits: T[] }>({ q: null, hits: [] });
  useEffect(() => {
    let live = true;
    const t = setTimeout(() => {
      find(q)
        .then((hits) => live && setFound({ q, hits }))
        .catch(() => live && setFound({ q, hits: [] }));
    }, SEARCH_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [q, find]);
  return { hits: found.hits, busy: found.q !== q };
}

function Items(props: { board: LinkBoard; onPick: (l: PendingLink) => void; onBack: () => void }) {
  const [q, setQ] = useState('');
  const { board } = props;
  const [find] = useState(() => (text: string) => chatApi.link_items(board.id, text));
  const { hits, busy } = useSearch<LinkItem>(q, find);
  return (
    <>
      <button type="button" className="btn chat-back" onClick={props.onBack}>
        ‹ All projects
      </button>
      <input
        className="dlg-field"
        placeholder="Search items in this project"
        value={q}
        autoFocus
        onChange={(e) => setQ(e.target.value)}
      />
      <ul className="chat-links">
        {hits.map((it) => (
          <li key={it.id}>
            <button
              type="button"
              className="chat-link-row"
              onClick={() =>
                props.onPick({
                  board_id: board.id,
                  item_id: it.id,
                  label: board.name + ' › ' + it.name,
                })
              }
            >
              <span className="chat-link-name">{it.name}</span>
              <span className="chat-dim">{it.group}</span>
            </button>
          </li>
        ))}
      </ul>
      {hits.length === 0 && (
        <p className="chat-dim chat-none">{busy ? 'Searching…' : 'No items match that.'}</p>
      )}
    </>
  );
}

export function LinkPicker(props: { onPick: (l: PendingLink) => void; onClose: () => void }) {
  const [q, setQ] = useState('');
  const [board, setBoard] = useState<LinkBoard | null>(null);
  const { hits, busy } = useSearch<LinkBoard>(q, chatApi.link_boards);
  const title = board ? 'Link in ' + board.name : 'Link a project or item';
  return (
    <DialogFrame
      label="Link a project or item"
      title={title}
      onClose={props.onClose}
      className="chat-dlg"
    >
      {board ? (
        <Items board={board} onPick={props.onPick} onBack={() => setBoard(null)} />
      ) : (
        <>
          <input
            className="dlg-field"
            placeholder="Search projects"
            value={q}
            autoFocus
            onChange={(e) => setQ(e.target.value)}
          />
          <ul className="chat-links">
            {hits.map((b) => (
              <li key={b.id} className="chat-link-project">
                <button type="button" className="chat-link-row" onClick={() => setBoard(b)}>
                  <span aria-hidden="true">{b.icon || '▦'}</span>
                  <span className="chat-link-name">{b.name}</span>
                  <span className="chat-dim">{b.workspace_name}</span>
                </button>
                <button
                  type="button"
                  className="btn"
                  onClick={() => props.onPick({ board_id: b.id, label: b.name })}
                >
                  Link project
                </button>
              </li>
            ))}
          </ul>
          {hits.length === 0 && (
            <p className="chat-dim chat-none">{busy ? 'Searching…' : 'No projects match that.'}</p>
          )}
        </>
      )}
    </DialogFrame>
  );
}
