// The bar over a board view while items are selected: set a label, move, duplicate, delete.
import { useState } from 'react';
import { useBoard } from '../../board/board';
import { Icon } from '../../ui/Icon';

type Pop = 'status' | 'move' | null;

interface LabelRec {
  id: unknown;
  text?: string;
  color?: string;
}

export function BulkBar() {
  const count = useBoard((s) => s.selected.size);
  const bundle = useBoard((s) => s.bundle);
  const config = useBoard((s) => s.config());
  const [pop, setPop] = useState<Pop>(null);
  if (count === 0) return null;
  const store = useBoard.getState();
  const hidden = new Set(config.hidden ?? []);
  const labelCols = (bundle?.columns ?? [])
    .filter((c) => (c.type === 'status' || c.type === 'priority') && !c.hidden && !hidden.has(c.id))
    .sort((a, b) => a.pos - b.pos);
  const groups = [...(bundle?.groups ?? [])].sort((a, b) => a.pos - b.pos);
  const toggle = (p: Pop) => setPop((cur) => (cur === p ? null : p));

  return (
    <div className="vt-bulk" role="toolbar" aria-label="Selection">
      <strong>{count} selected</strong>
      {labelCols.length > 0 && (
        <span style={{ position: 'relative' }}>
          <button type="button" onClick={() => toggle('status')}>
            Set status <Icon name="caretDown" size={12} />
          </button>
          {pop === 'status' && (
            <div className="vt-bulk-pop popup-surface" role="menu">
              {labelCols.map((c) => {
                const raw = c.settings?.['labels'];
                const labels = (Array.isArray(raw) ? raw : []) as LabelRec[];
                return (
                  <div key={c.id}>
                    <div style={{ fontWeight: 700, padding: 4 }}>{c.title}</div>
                    {labels.length === 0 && <div style={{ padding: 4 }}>No labels defined</div>}
                    {labels.map((l) => (
                      <button
                        key={String(l.id)}
                        type="button"
                        role="menuitem"
                        style={{ display: 'block', width: '100%', textAlign: 'left' }}
                        onClick={() => {
                          setPop(null);
                          void store.bulkSetCell(c.id, { id: l.id, text: l.text ?? '' });
                        }}
                      >
                        <span style={{ color: l.color }}>
                          <Icon name="dot" filled size={10} />
                        </span>{' '}
                        {l.text}
                      </button>
                    ))}
                  </div>
                );
              })}
            </div>
          )}
        </span>
      )}
      <span style={{ position: 'relative' }}>
        <button type="button" onClick={() => toggle('move')}>
          Move to <Icon name="caretDown" size={12} />
        </button>
        {pop === 'move' && (
          <div className="vt-bulk-pop popup-surface" role="menu">
            <div style={{ fontWeight: 700, padding: 4 }}>Move to group</div>
            {groups.length === 0 && <div style={{ padding: 4 }}>No groups</div>}
            {groups.map((g) => (
              <button
                key={g.id}
                type="button"
                role="menuitem"
                style={{ display: 'block', width: '100%', textAlign: 'left' }}
                onClick={() => {
                  setPop(null);
                  void store.bulkMove(g.id);
                }}
              >
                <span style={{ color: g.color }}>
                  <Icon name="dot" filled size={10} />
                </span>{' '}
                {g.title}
              </button>
            ))}
          </div>
        )}
      </span>
      <button type="button" onClick={() => void store.bulkDuplicate()}>
        Duplicate
      </button>
      <button type="button" onClick={() => void store.bulkDelete()}>
        Delete
      </button>
      <button type="button" onClick={() => store.selectAllVisible()}>
        Select all
      </button>
      <button
        type="button"
        title="Clear selection"
        aria-label="Clear selection"
        onClick={() => store.clearSelection()}
      >
        <Icon name="close" />
      </button>
    </div>
  );
}
