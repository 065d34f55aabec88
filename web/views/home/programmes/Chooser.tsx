// The project chooser: which loaded projects a programme reports on.
import { Glyph } from '../../../ui/Icon';
import { useState } from 'react';
import type { Id } from '../../../board/types';
import { RecordsModal } from '../../raid/RaidDialogs';
import { plural, type ProjectFacts } from './figures';

export function ProjectChooser(props: {
  name: string;
  projects: readonly ProjectFacts[];
  chosen: readonly Id[];
  busy: boolean;
  onCancel: () => void;
  onSave: (ids: Id[]) => void;
}) {
  const [picked, setPicked] = useState(() => new Set(props.chosen));
  const toggle = (id: Id) =>
    setPicked((s) => {
      const n = new Set(s);
      if (n.has(id)) n.delete(id);
      else n.add(id);
      return n;
    });
  const ids = props.projects.map((p) => p.board.id);
  // Ids of projects that are not loaded stay as they were.
  const kept = props.chosen.filter((id) => !ids.includes(id));
  return (
    <RecordsModal
      title={`Projects in “${props.name}”`}
      label="Choose projects"
      onClose={props.onCancel}
    >
      <p className="pg-dim">
        {ids.filter((id) => picked.has(id)).length} of {ids.length} selected
      </p>
      {props.projects.length === 0 ? (
        <p className="pg-dim">There are no projects to add yet.</p>
      ) : (
        <div className="pg-choose-list">
          {props.projects.map((p) => (
            <label key={p.board.id} className="pg-choose-row">
              <input
                type="checkbox"
                checked={picked.has(p.board.id)}
                onChange={() => toggle(p.board.id)}
              />
              <span className="pg-choose-icon">
                <Glyph of={p.board.icon || '📋'} />
              </span>
              <span className="pg-choose-name">{p.board.name}</span>
              <span className="pg-dim">{plural(p.total, 'item')}</span>
            </label>
          ))}
        </div>
      )}
      <div className="pg-dialog-buttons">
        <button type="button" className="btn" onClick={() => setPicked(new Set(ids))}>
          Select all
        </button>
        <button type="button" className="btn" onClick={() => setPicked(new Set())}>
          Clear
        </button>
        <span className="pg-grow" />
        <button type="button" className="btn" onClick={props.onCancel}>
          Cancel
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={props.busy}
          onClick={() => props.onSave([...kept, ...ids.filter((id) => picked.has(id))])}
        >
          Save
        </button>
      </div>
    </RecordsModal>
  );
}
