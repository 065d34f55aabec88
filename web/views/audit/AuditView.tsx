// The project's history: the activity log with undo, the item recycle bin with restore, and a
// read-only rebuild of the board on a past date.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import type { BoardBundle } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import { notice } from '../../ui/Dialog';
import { personLook } from '../../ui/Avatar';
import {
  changeShown,
  entityLabel,
  initials,
  isRename,
  isReversible,
  matchesSearch,
  pastCellText,
  travelMoment,
  plural,
  quoteText,
  relativeTime,
  shortName,
  valueText,
  verb,
  type AuditEntry,
  type BinEntry,
} from './logic';
import './audit.css';
import { Icon, IconLabel } from '../../ui/Icon';

type Tab = 'audit' | 'bin' | 'travel';

interface PastBoard {
  as_of: number;
  count: number;
  rewound: number;
  items: { id: string; name: string; group_id: string | null }[];
  cells: { item_id: string; column_id: string; value: unknown }[];
}

const todayIso = () => {
  const d = new Date();
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
};

const fullTime = (ts: number) =>
  new Date(ts).toLocaleString('en-GB', { dateStyle: 'full', timeStyle: 'short' });

function EntryLine({
  e,
  entries,
  bundle,
  bin,
  busy,
  onUndo,
  now,
}: {
  e: AuditEntry;
  entries: readonly AuditEntry[];
  bundle: BoardBundle | null;
  bin: BinEntry[];
  busy: boolean;
  onUndo: () => void;
  now: number;
}) {
  const actor = e.actor?.trim() ?? '';
  const who = actor ? shortName(actor) : 'Someone';
  const views = useBoard((s) => s.views);
  const label = entityLabel(e, bundle, bin, views);
  const quote = quoteText(e, label);
  const change = changeShown(e, entries);
  return (
    <li className={e.undone ? 'au-entry au-undone' : 'au-entry'} data-audit-entry={e.id}>
      <span className="au-badge" style={actorLook(actor, bundle)} aria-hidden="true">
        {actor ? initials(actor) : '?'}
      </span>
      <div className="au-body">
        <div className="au-line">
          <span className="au-actor">{who}</span> {verb(e, bundle)}
          {isRename(e) ? (
            <>
              <b>{valueText(e.before, null, null)}</b> → <b>{valueText(e.after, null, null)}</b>
            </>
          ) : (
            <>
              <b title={e.entity_id}>{label}</b>
              {change ? (
                <span className="au-change">
                  {' · '}
                  {valueText(change.before, e.field, bundle)} →{' '}
                  {valueText(change.after, e.field, bundle)}
                </span>
              ) : null}
              {e.cause ? (
                <span className="au-tag au-answer" title="Made by a rule in answer to a change">
                  rule
                </span>
              ) : null}
            </>
          )}
        </div>
        {quote ? <div className="au-quote">“{quote}”</div> : null}
      </div>
      <span className="au-time" title={fullTime(e.ts)}>
        {relativeTime(e.ts, now)}
      </span>
      {e.undone ? (
        <span className="au-tag">undone</span>
      ) : isReversible(e) ? (
        <button
          type="button"
          className="btn au-undo"
          title="Reverse this change"
          disabled={busy}
          onClick={onUndo}
        >
          {busy ? '…' : <IconLabel text="↩ Undo" />}
        </button>
      ) : null}
    </li>
  );
}

function TimeTravel({ boardId, bundle }: { boardId: string; bundle: BoardBundle | null }) {
  const [day, setDay] = useState(todayIso());
  const [time, setTime] = useState('23:59');
  const [busy, setBusy] = useState(false);
  const [past, setPast] = useState<PastBoard | null>(null);
  const [shown, setShown] = useState('');
  const say = useBoard((s) => s.say);
  const today = todayIso();

  const british = (iso: string) => iso.split('-').reverse().join('/');
  const rewind = async () => {
    const ts = travelMoment(day, time);
    if (ts === null) return;
    setBusy(true);
    try {
      setPast((await api.boardAt(boardId, ts)) as PastBoard);
      setShown(`${british(day)} at ${time}`);
    } catch (e) {
      say(errorText(e) || 'Could not rebuild that date');
      setPast(null);
    } finally {
      setBusy(false);
    }
  };
  const nowCount = bundle?.items.filter((i) => !i.deleted_at).length ?? 0;
  const colOf = (id: string) => bundle?.columns.find((c) => c.id === id);

  return (
    <section className="au-panel">
      <div className="au-travel-bar">
        <label>
          Show this project as it was on{' '}
          <input
            type="date"
            value={day}
            max={today}
            onChange={(e) => setDay(e.target.value > today ? today : e.target.value)}
          />
        </label>
        <label>
          at{' '}
          <input
            type="time"
            aria-label="Time of day"
            value={time}
            onChange={(e) => setTime(e.target.value)}
          />
        </label>
        <button type="button" className="btn btn-primary" disabled={busy} onClick={rewind}>
          {busy ? 'Rebuilding…' : <IconLabel text="⏳ Rewind" />}
        </button>
        {past ? (
          <button type="button" className="btn" onClick={() => setPast(null)}>
            Clear
          </button>
        ) : null}
      </div>
      {!past ? (
        <p className="au-muted">
          Pick a date and a time of day, and rewind. The board is rebuilt by replaying the activity
          log backwards — nothing is changed, this is a read-only reconstruction.
        </p>
      ) : (
        <>
          <p>
            {plural(past.count, 'item')} on {shown} · {plural(past.rewound, 'change')} reversed ·
            today it has <b>{nowCount}</b>
          </p>
          {past.items.length === 0 ? (
            <p className="au-muted">No items existed on that date.</p>
          ) : (
            <table className="au-table">
              <thead>
                <tr>
                  <th>Item</th>
                  <th>Group</th>
                  <th>Values on that date</th>
                </tr>
              </thead>
              <tbody>
                {past.items.map((it) => {
                  const cells = past.cells.filter((c) => c.item_id === it.id);
                  return (
                    <tr key={it.id}>
                      <td>{it.name}</td>
                      <td>{bundle?.groups.find((g) => g.id === it.group_id)?.title ?? '—'}</td>
                      <td>
                        {cells.length === 0
                          ? '—'
                          : cells.map((c) => (
                              <span key={c.column_id} className="au-cell">
                                {colOf(c.column_id)?.title ?? 'Removed column'}:{' '}
                                {pastCellText(c.value, colOf(c.column_id), bundle?.people ?? [])}
                              </span>
                            ))}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </>
      )}
    </section>
  );
}

interface Lists {
  log: AuditEntry[];
  bin: BinEntry[];
}

// Both lists together; a failure of either gives an empty list.
async function readLists(boardId: string): Promise<Lists> {
  const [log, bin] = await Promise.all([
    api.auditLog(boardId, 400).catch(() => []),
    api.recycleBin(boardId).catch(() => []),
  ]);
  return {
    log: Array.isArray(log) ? (log as AuditEntry[]) : [],
    bin: Array.isArray(bin) ? (bin as BinEntry[]) : [],
  };
}

// The actor's colour as every other screen draws that person: by their id when the board's
// people name them.
function actorLook(actor: string, bundle: BoardBundle | null) {
  const key = actor.trim().toLowerCase();
  const p = key
    ? bundle?.people.find(
        (x) => x.name.trim().toLowerCase() === key || x.email.toLowerCase() === key,
      )
    : undefined;
  return personLook(actor || '?', p?.id, p?.color);
}

export function AuditView() {
  const boardId = useBoard((s) => s.boardId);
  const bundle = useBoard((s) => s.bundle);
  const say = useBoard((s) => s.say);
  const [tab, setTab] = useState<Tab>('audit');
  const [entries, setEntries] = useState<AuditEntry[]>([]);
  const [bin, setBin] = useState<BinEntry[]>([]);
  const [query, setQuery] = useState('');
  const [person, setPerson] = useState('');
  const [undoing, setUndoing] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());

  const show = useCallback((lists: Lists) => {
    setEntries(lists.log);
    setBin(lists.bin);
    setNow(Date.now());
  }, []);
  const load = useCallback(async () => {
    if (boardId) show(await readLists(boardId));
  }, [boardId, show]);

  useEffect(() => {
    if (!boardId) return;
    let live = true;
    void readLists(boardId).then((l) => live && show(l));
    return () => {
      live = false;
    };
  }, [boardId, show]);

  const people = useMemo(
    () => [...new Set(entries.map((e) => (e.actor ?? '').trim()).filter(Boolean))],
    [entries],
  );
  const shown = entries.filter(
    (e) =>
      (!person || (e.actor ?? '').trim() === person) &&
      matchesSearch(e, query, entityLabel(e, bundle, bin, useBoard.getState().views)),
  );
  const reversible = entries.filter(isReversible).length;

  const undo = async (e: AuditEntry) => {
    setUndoing(e.id);
    try {
      const answer = await api.undoAudit(e.id);
      const text = typeof answer === 'string' && answer ? answer : 'Undone';
      // What the rules did in answer is told in full; a toast would vanish mid-sentence.
      const [first, ...rest] = text.split(/(?<=\.) /);
      if (rest.length > 0) void notice(first, { body: rest.join(' '), tone: 'ok' });
      else say(text);
      await useBoard.getState().reload();
      await load();
    } catch (err) {
      say(errorText(err) || 'Could not undo that change');
    } finally {
      setUndoing(null);
    }
  };

  const restore = async (b: BinEntry) => {
    try {
      await api.restoreItem(b.id);
      say('Item restored');
      await useBoard.getState().reload();
      await load();
    } catch (err) {
      say(errorText(err));
    }
  };

  if (!boardId) {
    return (
      <div className="empty-state">
        <div className="empty-state-icon">🕐</div>
        <p>Open a project to see its activity.</p>
      </div>
    );
  }

  return (
    <div className="au-view" data-scroll-reset>
      <div className="ui-toolbar au-bar">
        <div className="au-tabs" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={tab === 'audit'}
            className={tab === 'audit' ? 'au-tab ui-chip on' : 'au-tab ui-chip'}
            onClick={() => setTab('audit')}
          >
            <Icon name="clock" /> Activity log {entries.length ? `(${entries.length})` : ''}
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={tab === 'bin'}
            className={tab === 'bin' ? 'au-tab ui-chip on' : 'au-tab ui-chip'}
            onClick={() => setTab('bin')}
          >
            <Icon name="trash" /> Recycle bin ({bin.length})
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={tab === 'travel'}
            className={tab === 'travel' ? 'au-tab ui-chip on' : 'au-tab ui-chip'}
            onClick={() => setTab('travel')}
          >
            <Icon name="clock" /> Time travel
          </button>
        </div>
        {tab === 'audit' ? (
          <>
            <span className="au-muted">{reversible} reversible</span>
            <input
              type="search"
              className="au-search"
              placeholder="Search activity…"
              aria-label="Search activity"
              value={query}
              onChange={(e) => setQuery(e.target.value)}
            />
          </>
        ) : null}
        <button
          type="button"
          className="btn"
          title="Refresh"
          aria-label="Refresh"
          onClick={() => void load()}
        >
          <Icon name="refresh" />
        </button>
      </div>
      <p className="au-scope">
        Showing activity for <b>{bundle?.board.name ?? ''}</b> only — each project keeps its own
        log.
      </p>

      {tab === 'audit' ? (
        <section className="au-panel">
          <h2>Activity log</h2>
          <p className="au-muted">
            Every change on this project — try changing a status in the Table and come back.
          </p>
          <div className="au-chips">
            <button
              type="button"
              className={person === '' ? 'au-chip ui-chip on' : 'au-chip ui-chip'}
              onClick={() => setPerson('')}
            >
              Everyone
            </button>
            {people.map((p) => (
              <button
                key={p}
                type="button"
                className={person === p ? 'au-chip ui-chip on' : 'au-chip ui-chip'}
                onClick={() => setPerson(p)}
              >
                {shortName(p)}
              </button>
            ))}
          </div>
          {shown.length === 0 ? (
            <p className="au-muted">
              {entries.length
                ? 'No activity matches that filter.'
                : 'No activity recorded yet. Changes made on this project will appear here.'}
            </p>
          ) : (
            <ul className="au-list">
              {shown.map((e) => (
                <EntryLine
                  key={e.id}
                  e={e}
                  entries={entries}
                  bundle={bundle}
                  bin={bin}
                  now={now}
                  busy={undoing === e.id}
                  onUndo={() => void undo(e)}
                />
              ))}
            </ul>
          )}
        </section>
      ) : null}

      {tab === 'bin' ? (
        <section className="au-panel">
          {bin.length === 0 ? (
            <p className="au-muted">Recycle bin is empty.</p>
          ) : (
            <ul className="au-list">
              {bin.map((b) => (
                <li key={b.id} className="au-entry">
                  <span className="au-body">{b.name}</span>
                  <button type="button" className="btn" onClick={() => void restore(b)}>
                    <Icon name="restore" /> Restore
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      ) : null}

      {tab === 'travel' ? <TimeTravel boardId={boardId} bundle={bundle} /> : null}
    </div>
  );
}
