// The RAID log of the open board: key figures, kind tabs, severity-sorted cards, the entry
// form and each entry's update trail.
import { useCallback, useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import { api, errorText } from '../../ipc/ipc';
import { confirm } from '../../ui/Dialog';
import { RichText } from '../common/RichText';
import { RaidForm, RaidTrail } from './RaidDialogs';
import {
  RAID_KINDS,
  band,
  figures,
  isClosed,
  kindOf,
  newEntry,
  ownerColour,
  ownerInitials,
  severity,
  shownEntries,
  type RaidEntry,
} from './logic';
import './raid.css';

const say = (t: string) => useBoard.getState().say(t);

function Meter({ label, value }: { label: string; value: number }) {
  return (
    <div className="raid-meter">
      <span className="raid-meter-label">{label}</span>
      <span className="raid-dots" aria-hidden="true">
        {[1, 2, 3, 4, 5].map((i) => (
          <span key={i} className={i <= value ? 'raid-dot on' : 'raid-dot'} />
        ))}
      </span>
      <span className="raid-meter-value">{value}/5</span>
    </div>
  );
}

const longDate = (ms: number) =>
  new Date(ms).toLocaleDateString('en-GB', { day: 'numeric', month: 'short', year: 'numeric' });
const shortDate = (ms: number) =>
  new Date(ms).toLocaleDateString('en-GB', { day: 'numeric', month: 'short' });

export function RaidView() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = bundle?.board.id ?? null;
  // The loaded log, with the board it belongs to and when it was read.
  const [data, setData] = useState<{ board: string | null; list: RaidEntry[]; at: number }>({
    board: null,
    list: [],
    at: 0,
  });
  const [kind, setKind] = useState('all');
  const [hideClosed, setHideClosed] = useState(true);
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<Partial<RaidEntry> | null>(null);
  const [trail, setTrail] = useState<RaidEntry | null>(null);

  const load = useCallback(async () => {
    if (!boardId) return;
    try {
      const v = await api.listRaid(boardId);
      const list = Array.isArray(v) ? (v as RaidEntry[]) : [];
      setData({ board: boardId, list, at: Date.now() });
    } catch (e) {
      say(errorText(e));
      setData((d) => (d.board === boardId ? d : { board: boardId, list: [], at: Date.now() }));
    }
  }, [boardId]);

  useEffect(() => {
    const t = setTimeout(() => void load(), 0);
    return () => clearTimeout(t);
  }, [load]);

  useEffect(() => {
    const on = (e: Event) => {
      const d = (e as CustomEvent).detail as { board_id?: string; entity?: string } | undefined;
      if (d?.entity === 'raid' && d.board_id === boardId) void load();
    };
    window.addEventListener('velora:board-event', on);
    return () => window.removeEventListener('velora:board-event', on);
  }, [boardId, load]);

  if (!bundle || !boardId) return null;

  const loading = data.board !== boardId;
  const list = loading ? [] : data.list;
  const now = data.at;
  const fig = figures(list, now);
  const shown = shownEntries(list, kind, hideClosed, search);
  const top = fig.topSeverity === null ? null : band(fig.topSeverity);

  const remove = async (e: RaidEntry) => {
    const ok = await confirm(`Delete “${e.title}”?`, {
      body: 'This removes the entry and its whole update trail. It cannot be undone from here.',
      confirmText: 'Delete',
      danger: true,
    });
    if (!ok) return;
    try {
      await api.deleteRaid(e.id);
      await load();
      say('Deleted');
    } catch (err) {
      say(errorText(err));
    }
  };

  return (
    <section className="raid-view" data-view-module="RaidView">
      <header className="raid-head ui-head ui-head-wrap">
        <div>
          <h1>RAID log</h1>
          <p>
            Risks, assumptions, issues, dependencies and decisions for <b>{bundle.board.name}</b>.
          </p>
        </div>
        <div className="raid-figures">
          <div className="raid-figure">
            <span className="raid-figure-n">{fig.openRisks}</span>
            <span>Open risks</span>
          </div>
          <div className={`raid-figure tone-${top ? top.cls : 'none'}`}>
            <span className="raid-figure-n">{fig.topSeverity ?? '—'}</span>
            <span>Top severity</span>
          </div>
          <div className="raid-figure">
            <span className="raid-figure-n">{fig.liveIssues}</span>
            <span>Live issues</span>
          </div>
          <div className={fig.reviewsDue > 0 ? 'raid-figure tone-critical' : 'raid-figure'}>
            <span className="raid-figure-n">{fig.reviewsDue}</span>
            <span>Reviews due</span>
          </div>
        </div>
      </header>
      <div className="ui-toolbar">
        <div className="raid-tabs" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={kind === 'all'}
            className={kind === 'all' ? 'raid-tab ui-chip on' : 'raid-tab ui-chip'}
            onClick={() => setKind('all')}
          >
            All <span className="raid-count">{fig.counts.all}</span>
          </button>
          {RAID_KINDS.map((k) => (
            <button
              type="button"
              role="tab"
              key={k.key}
              title={k.tip}
              aria-selected={kind === k.key}
              className={kind === k.key ? 'raid-tab ui-chip on' : 'raid-tab ui-chip'}
              onClick={() => setKind(k.key)}
            >
              {k.icon} {k.plural} <span className="raid-count">{fig.counts[k.key]}</span>
            </button>
          ))}
        </div>
        <input
          type="search"
          className="raid-search ui-field"
          placeholder="Search the log…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <label className="raid-check">
          <input
            type="checkbox"
            checked={hideClosed}
            onChange={(e) => setHideClosed(e.target.checked)}
          />
          Hide closed
        </label>
        <button
          type="button"
          className="btn btn-primary"
          onClick={() => setEditing(newEntry(kind))}
        >
          New entry
        </button>
      </div>
      {loading ? (
        <div className="ui-empty raid-empty">
          <div className="raid-empty-icon">⏳</div>
          Loading the log…
        </div>
      ) : shown.length === 0 ? (
        list.length > 0 ? (
          <div className="ui-empty raid-empty">
            <h2>Nothing matches that filter</h2>
            <p>Try clearing the search, or show closed entries.</p>
          </div>
        ) : (
          <div className="ui-empty raid-empty">
            <h2>Nothing logged yet</h2>
            <p>
              A RAID log is what auditors and clients ask for first. Start with the one thing most
              likely to derail this project.
            </p>
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => setEditing(newEntry('risk'))}
            >
              Log the first risk
            </button>
          </div>
        )
      ) : (
        <div className="raid-grid">
          {shown.map((e) => {
            const k = kindOf(e.kind);
            const score = severity(e);
            const b = band(score);
            const late = e.due != null && e.due < now && !isClosed(e);
            const n = e.updates ?? 0;
            return (
              <article
                key={e.id}
                className={`raid-card sev-${b.cls}${isClosed(e) ? ' closed' : ''}`}
                data-raid-id={e.id}
              >
                <div className="raid-card-top">
                  <span className="raid-chip">
                    {k?.icon ?? '•'} {k?.singular ?? e.kind}
                  </span>
                  <span className={`raid-band band-${b.cls}`}>
                    {b.label} · {score}
                  </span>
                </div>
                <RichText className="raid-title" text={e.title} />
                {e.description ? <RichText className="raid-desc" text={e.description} /> : null}
                <div className="raid-meters">
                  <Meter label="Impact" value={e.impact} />
                  <Meter label="Likelihood" value={e.likelihood} />
                </div>
                {e.mitigation ? (
                  <div className="raid-mitigation">
                    <span className="raid-small">Current mitigation</span>
                    <RichText text={e.mitigation} />
                  </div>
                ) : null}
                {n > 0 ? (
                  <button type="button" className="raid-updates" onClick={() => setTrail(e)}>
                    🕘 {n} update{n === 1 ? '' : 's'}
                    {e.last_update ? ` · last ${longDate(e.last_update)}` : ''}
                  </button>
                ) : null}
                <footer className="raid-foot">
                  <span className="raid-status">{e.status}</span>
                  {e.owner.trim() ? (
                    <span className="raid-owner" title={e.owner}>
                      <span
                        className="raid-avatar"
                        style={{ background: ownerColour(e.owner, bundle.people ?? []) }}
                      >
                        {ownerInitials(e.owner)}
                      </span>
                      {e.owner.trim().split(/\s+/)[0]}
                    </span>
                  ) : null}
                  {e.due != null ? (
                    <span className={late ? 'raid-due late' : 'raid-due'}>
                      {late ? '⚠ ' : ''}
                      {shortDate(e.due)}
                    </span>
                  ) : null}
                  <span className="raid-actions">
                    <button type="button" className="btn btn-sm" onClick={() => setTrail(e)}>
                      Add update
                    </button>
                    <button type="button" className="btn btn-sm" onClick={() => setEditing(e)}>
                      Edit
                    </button>
                    <button type="button" className="btn btn-sm" onClick={() => void remove(e)}>
                      Delete
                    </button>
                  </span>
                </footer>
              </article>
            );
          })}
        </div>
      )}
      {editing ? (
        <RaidForm
          entry={editing}
          onClose={() => setEditing(null)}
          onSave={async (fields) => {
            try {
              await api.upsertRaid(boardId, fields);
              setEditing(null);
              await load();
              say('RAID log updated');
            } catch (err) {
              say(errorText(err));
            }
          }}
        />
      ) : null}
      {trail ? (
        <RaidTrail
          entry={list.find((x) => x.id === trail.id) ?? trail}
          onChanged={load}
          onClose={() => setTrail(null)}
        />
      ) : null}
    </section>
  );
}
