// The items marked as key milestones in their timeline cells, with counters, a search, four
// filters and a button that removes the mark.
import { useEffect, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import { formatDate } from '../../board/cells';
import type { Id } from '../../board/types';
import { Glyph, Icon } from '../../ui/Icon';
import { contrastText } from '../../registry/cellLogic';
import { buildMilestones, counters, distanceText, isOverdue, matches, type Filter } from './logic';
import './milestones.css';

const st = () => useBoard.getState();
const TABS: [Filter, string][] = [
  ['all', 'All'],
  ['open', 'Open'],
  ['overdue', 'Overdue'],
  ['done', 'Done'],
];

export function KeyMilestonesView() {
  const bundle = useBoard((s) => s.bundle);
  const cellIndex = useBoard((s) => s.cellIndex);
  const formulas = useBoard((s) => s.formulas);
  const dateFormat = useBoard((s) => s.dateFormat);
  const [filter, setFilter] = useState<Filter>('all');
  const [search, setSearch] = useState('');
  const [removing, setRemoving] = useState<Id | null>(null);
  // The distances count from now; kept current a minute at a time.
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(t);
  }, []);

  const all = useMemo(() => {
    void cellIndex;
    void formulas;
    return bundle ? buildMilestones(bundle, (i, c) => st().cell(i, c)) : [];
  }, [bundle, cellIndex, formulas]);

  if (!bundle) {
    return (
      <div className="empty-state">
        <div className="empty-state-icon">
          <Glyph of="🎯" size={40} />
        </div>
        <h2>Open a project to see its key milestones.</h2>
      </div>
    );
  }

  const c = counters(all, now);
  const shown = all.filter((m) => matches(m, filter, search, now));

  const unmark = async (id: Id) => {
    if (removing) return;
    setRemoving(id);
    try {
      await st().toggleMilestone(id);
    } finally {
      setRemoving(null);
    }
  };

  return (
    <section className="km-view" data-view-module="KeyMilestonesView">
      <div className="ui-toolbar km-top">
        <h2 className="km-title">
          Key milestones <span className="km-board">{bundle.board.name}</span>
        </h2>
        <input
          className="km-search"
          type="search"
          placeholder="Search milestones…"
          aria-label="Search milestones"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      <div className="km-counters">
        <div className="ui-card km-counter">
          <b>{c.total}</b>
          <span>Milestones</span>
        </div>
        <div className="ui-card km-counter">
          <b>{c.achieved}</b>
          <span>Achieved</span>
        </div>
        <div className={c.overdue > 0 ? 'ui-card km-counter alert' : 'ui-card km-counter'}>
          <b>{c.overdue}</b>
          <span>Overdue</span>
        </div>
        <div className="ui-card km-counter">
          <b>{c.soon}</b>
          <span>Next 30 days</span>
        </div>
      </div>
      <div className="ui-seg km-tabs" role="tablist">
        {TABS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={filter === key}
            className={filter === key ? 'ui-seg-btn km-tab on' : 'ui-seg-btn km-tab'}
            onClick={() => setFilter(key)}
          >
            {label}
          </button>
        ))}
      </div>
      {shown.length === 0 ? (
        <div className="empty-state km-empty">
          <div className="empty-state-icon">
            <Glyph of="🎯" size={40} />
          </div>
          <p>
            <b>{`No milestones ${all.length > 0 ? 'match this filter' : 'marked in this project yet'}.`}</b>
          </p>
          {all.length === 0 ? (
            <p className="km-hint">
              Open any item and choose <i>◆ Mark as key milestone</i> — or shift+right-click its bar
              on the Gantt. Flagged items appear here, as diamonds on the Timeline, and in the Key
              milestones section of the PDF report.
            </p>
          ) : null}
        </div>
      ) : (
        <ul className="ui-list km-list">
          {shown.map((m) => {
            const overdue = isOverdue(m, now);
            const dot = m.done ? 'var(--ok)' : overdue ? 'var(--stuck, #b23a48)' : m.groupColour;
            const dist = distanceText(m, now);
            return (
              <li
                key={m.id}
                className={`km-row${overdue ? ' overdue' : ''}${m.done ? ' done' : ''}`}
                data-item-id={m.id}
              >
                <span className="km-dot" style={{ background: dot }} />
                <div className="km-main">
                  <button
                    type="button"
                    className="km-name"
                    title="Open this item"
                    onClick={() => st().setOpenItem(m.id)}
                  >
                    {m.name}
                  </button>
                  <div className="km-chips">
                    {m.group ? <span className="km-chip">{m.group}</span> : null}
                    {m.owner ? <span className="km-chip">{m.owner}</span> : null}
                    {m.status ? (
                      <span
                        className="km-chip status"
                        style={
                          m.statusColour
                            ? { background: m.statusColour, color: contrastText(m.statusColour) }
                            : { color: 'var(--text-faint)' }
                        }
                      >
                        {m.status}
                      </span>
                    ) : null}
                  </div>
                </div>
                <div className="km-side">
                  {m.progress !== null ? (
                    <div className="km-progress" title={`${m.progress}% complete`}>
                      <span style={{ width: `${Math.max(0, Math.min(100, m.progress))}%` }} />
                    </div>
                  ) : null}
                  <div className="km-due">
                    {m.due === null ? (
                      <span className="km-muted">No date</span>
                    ) : (
                      <>
                        <span>{formatDate(m.due, dateFormat)}</span>
                        {dist ? <span className="km-dist">{dist}</span> : null}
                      </>
                    )}
                  </div>
                </div>
                <button
                  type="button"
                  className="km-unmark"
                  title="Remove this item from key milestones"
                  aria-label="Remove this item from key milestones"
                  disabled={removing === m.id}
                  onClick={() => void unmark(m.id)}
                >
                  {removing === m.id ? '…' : <Icon name="diamond" filled />}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
