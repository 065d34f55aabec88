// The chip that counts the offline changes and the dialog that checks them against the server
// and sends the ticked ones.
import { useEffect, useState } from 'react';
import type { Column, Person } from '../../board/types';
import {
  discard_offline_queue,
  is_offline,
  last_sync_stats,
  offline_cache_stats,
  offline_queue_length,
  replay_offline_queue,
  review_offline_queue,
  wait_offline_load,
  type ReviewCopy,
} from '../../team-server/serverTransport';
import {
  cached_text,
  cell_value_text,
  chip_text,
  discard_question,
  field_clash_text,
  group_by_area,
  NOT_CHECKED_TEXT,
  recheck_text,
  replay_result_text,
  review_intro,
  row_time_text,
  sync_button_text,
  unticked_text,
} from './offlineTexts';
import './offline.css';

function reload_page(): void {
  window.location.reload();
}

export function OfflineReview() {
  const [open, setOpen] = useState(false);
  const [count, setCount] = useState(offline_queue_length());
  const [offline, setOffline] = useState(is_offline());
  const [rows, setRows] = useState<ReviewCopy[] | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [theirs, setTheirs] = useState<Set<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');

  useEffect(() => {
    const onQueue = () => setCount(offline_queue_length());
    const onNet = () => setOffline(is_offline());
    const onReview = () => {
      setOpen(true);
      setRows(null);
      setMessage('');
      void review_offline_queue().then((r) => {
        setRows(r);
        setTicked(new Set(r.map((e) => e.id)));
        setTheirs(new Set());
      });
    };
    // The count the store kept, as soon as it is read, whether or not the server answers.
    void wait_offline_load().then(onQueue);
    window.addEventListener('velora:offline-queue', onQueue);
    window.addEventListener('velora:net-changed', onNet);
    window.addEventListener('velora:offline-review', onReview);
    return () => {
      window.removeEventListener('velora:offline-queue', onQueue);
      window.removeEventListener('velora:net-changed', onNet);
      window.removeEventListener('velora:offline-review', onReview);
    };
  }, []);

  if (!open) {
    if (count === 0) return null;
    return (
      <button
        type="button"
        className="offline-chip"
        title={
          offline
            ? 'These changes are saved on this device and will be offered for sync when you reconnect.'
            : 'Review and sync your offline changes'
        }
        onClick={() => {
          if (!offline) window.dispatchEvent(new CustomEvent('velora:offline-review'));
        }}
      >
        {chip_text(count, offline)}
      </button>
    );
  }

  const toggle = (set: Set<string>, id: string, on: boolean) => {
    const next = new Set(set);
    if (on) next.add(id);
    else next.delete(id);
    return next;
  };
  const conflicts = rows?.filter((r) => r.conflict).length ?? 0;
  const intro = review_intro(rows?.length ?? count, conflicts);
  const stats = last_sync_stats();

  const sync = async () => {
    setBusy(true);
    try {
      const { done, failed, review } = await replay_offline_queue([...ticked], [...theirs]);
      if (review) {
        const ids = new Set(review.map((r) => r.id));
        setRows(review);
        setTicked((t) => new Set([...t].filter((id) => ids.has(id))));
        setMessage(recheck_text(review.some((r) => r.unchecked && ticked.has(r.id))));
      } else if (failed.length > 0) {
        setMessage(
          replay_result_text(
            done,
            failed.map((f) => ({ label: f.row.label, err: f.err })),
          ),
        );
        setRows([]);
      } else {
        setOpen(false);
        reload_page();
      }
    } finally {
      setBusy(false);
    }
  };
  const discard = async () => {
    if (!window.confirm(discard_question(count))) return;
    await discard_offline_queue();
    setOpen(false);
    reload_page();
  };

  return (
    <div className="offline-review-back">
      <div
        className="offline-review popup-surface"
        role="dialog"
        aria-modal="true"
        aria-labelledby="offline-review-title"
      >
        <h2 id="offline-review-title">You&apos;re back online</h2>
        <p>
          {intro.text}
          {intro.bold ? <b>{intro.bold}</b> : null}
        </p>
        <div className="offline-review-rows">
          {rows === null ? (
            <p className="offline-muted">Checking your changes against the server…</p>
          ) : (
            group_by_area(rows).map(([area, list]) => (
              <section key={area}>
                <h3>
                  {area} <span className="offline-muted">{list.length}</span>
                </h3>
                {list.map((r) => (
                  <ReviewRow
                    key={r.id}
                    row={r}
                    ticked={ticked.has(r.id)}
                    keepTheirs={theirs.has(r.id)}
                    onTick={(on) => setTicked((t) => toggle(t, r.id, on))}
                    onKeep={(t) => setTheirs((s) => toggle(s, r.id, t))}
                  />
                ))}
              </section>
            ))
          )}
        </div>
        {rows && ticked.size < rows.length ? (
          <p className="offline-note">{unticked_text(rows.length - ticked.size)}</p>
        ) : null}
        {message ? <p className="offline-error">{message}</p> : null}
        <footer className="offline-review-foot">
          <span className="offline-muted">
            {cached_text(offline_cache_stats().projects)}
            {stats ? ' · refreshed ' + row_time_text(stats.at) : ''}
          </span>
          <button type="button" className="btn" onClick={() => setOpen(false)}>
            Later
          </button>
          <button type="button" className="btn" onClick={() => setTicked(new Set())}>
            Untick all
          </button>
          <button
            type="button"
            className="btn"
            title="Throw away every unsent change and keep the server's version"
            onClick={() => void discard()}
          >
            Discard all
          </button>
          <button
            type="button"
            className="btn btn-primary"
            disabled={busy || rows === null}
            onClick={() => void sync()}
          >
            {sync_button_text(ticked.size, busy)}
          </button>
        </footer>
      </div>
    </div>
  );
}

function ReviewRow(props: {
  row: ReviewCopy;
  ticked: boolean;
  keepTheirs: boolean;
  onTick: (on: boolean) => void;
  onKeep: (theirs: boolean) => void;
}) {
  const { row } = props;
  const c = row.conflict;
  const fields = c?.fields;
  const shown = (v: unknown) =>
    cell_value_text(v, row.column as Column | undefined, row.people as Person[] | undefined);
  return (
    <div className={'offline-row' + (c ? ' offline-row-conflict' : '')}>
      <label className="offline-row-head">
        <input
          type="checkbox"
          title="Include in sync"
          checked={props.ticked}
          onChange={(e) => props.onTick(e.target.checked)}
        />
        <b>{row.label}</b>
        <span className="offline-muted">{row_time_text(row.at)}</span>
      </label>
      {row.cmd === 'set_cell' && !c ? (
        <div className="offline-row-values">
          {shown(row.base)} → {shown(row.args.value)}
        </div>
      ) : null}
      {row.unchecked ? <div className="offline-row-unchecked">{NOT_CHECKED_TEXT}</div> : null}
      {c ? (
        <div className="offline-row-values">
          <span className="offline-clash">
            Changed by someone else too{fields ? field_clash_text(fields) : ':'}
          </span>
          <label>
            <input
              type="radio"
              name={'keep-' + row.id}
              checked={!props.keepTheirs}
              onChange={() => props.onKeep(false)}
            />
            {' Keep mine'}
            {fields ? null : (
              <>
                : <b>{shown(c.mine)}</b>
              </>
            )}
          </label>
          <label>
            <input
              type="radio"
              name={'keep-' + row.id}
              checked={props.keepTheirs}
              onChange={() => props.onKeep(true)}
            />
            {' Keep theirs'}
            {fields ? null : (
              <>
                : <b>{shown(c.theirs)}</b>
              </>
            )}
          </label>
        </div>
      ) : null}
    </div>
  );
}
