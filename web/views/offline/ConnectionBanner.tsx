// The link to the team server at the top of the main area: quiet while it works, a short
// "Back online", a full or collapsed offline banner, and the lock over the whole window once the
// company's offline limit has passed.
import { useEffect, useRef, useState } from 'react';
import {
  connection_problem_text,
  days_since_server_read,
  is_signed_in,
  last_synced_at,
  offline_days_limit,
  offline_lock_active,
  offline_queue_length,
  probe_now,
  reachability,
  relative_time_text,
  show_offline,
  sync_state,
} from '../../team-server/serverTransport';
import {
  back_online_text,
  last_synced_text,
  lock_texts,
  waiting_count,
  waiting_text,
} from './offlineTexts';
import './offline.css';

export const BACK_ONLINE_MS = 6_000;
const REDRAW_MS = 15_000;

export function ConnectionBanner() {
  const [now, setNow] = useState(() => Date.now());
  const [backOnline, setBackOnline] = useState(false);
  const [collapsed, setCollapsed] = useState(false);
  const [checking, setChecking] = useState(false);
  const wasOffline = useRef(show_offline());

  useEffect(() => {
    let backTimer: ReturnType<typeof setTimeout> | null = null;
    const bump = () => {
      setNow(Date.now());
      const state = reachability();
      if (show_offline(state)) {
        wasOffline.current = true;
        setBackOnline(false);
        setCollapsed(false);
      } else if (wasOffline.current) {
        wasOffline.current = false;
        if (state.lastOkAt === 0) return;
        setBackOnline(true);
        if (backTimer) clearTimeout(backTimer);
        backTimer = setTimeout(() => setBackOnline(false), BACK_ONLINE_MS);
      }
    };
    const events = ['velora:net-changed', 'velora:sync-changed', 'velora:offline-queue'];
    for (const e of events) window.addEventListener(e, bump);
    const timer = setInterval(bump, REDRAW_MS);
    return () => {
      for (const e of events) window.removeEventListener(e, bump);
      clearInterval(timer);
      if (backTimer) clearTimeout(backTimer);
    };
  }, []);

  const net = reachability();
  const offline = show_offline(net, now);
  if (!is_signed_in()) return null;
  const waiting = waiting_count(sync_state() as { pending?: number }, offline_queue_length());
  const synced = last_synced_text(last_synced_at());
  const retry = () => {
    setChecking(true);
    void probe_now().finally(() => setChecking(false));
  };

  if (offline_lock_active(now)) {
    const t = lock_texts(days_since_server_read(now), offline_days_limit(), waiting, synced);
    return (
      <div
        className="offline-lock"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="offline-lock-title"
      >
        <div className="offline-lock-card">
          <h2 id="offline-lock-title">{t.title}</h2>
          <p>{t.body}</p>
          <p>{t.kept}</p>
          <button type="button" className="btn btn-primary" onClick={retry} disabled={checking}>
            {checking ? 'Checking…' : 'Try to reconnect'}
          </button>
        </div>
      </div>
    );
  }
  if (!offline) {
    return backOnline ? (
      <div className="offline-banner offline-back" role="status">
        {back_online_text(waiting)}
      </div>
    ) : null;
  }
  const unreachable = net.online;
  if (collapsed) {
    return (
      <button
        type="button"
        className="offline-collapsed"
        title={connection_problem_text(net)}
        onClick={() => setCollapsed(false)}
      >
        <span className="offline-dot" aria-hidden />
        {unreachable ? 'Server unreachable' : 'Offline'}
        {waiting > 0 ? <span className="offline-count">{waiting}</span> : null}
      </button>
    );
  }
  const refreshed = sync_state().lastFetchedAt;
  return (
    <div className="offline-banner" role="status">
      <span className="offline-dot" aria-hidden />
      <span className="offline-banner-text">
        <b>{unreachable ? 'Server unreachable' : 'Working offline'}</b>
        {' - '}
        {unreachable ? 'the team server is not responding.' : 'no network connection.'} Your work is
        saved on this device and will sync when the connection returns.
      </span>
      <span
        className="offline-banner-side"
        title={
          refreshed
            ? 'Open project last refreshed ' + relative_time_text(refreshed, now)
            : undefined
        }
      >
        {waiting_text(waiting)}
        {synced
          ? ' · last synced ' + synced
          : ' · nothing saved on this computer yet - connect once to work offline'}
      </span>
      <button type="button" className="btn" onClick={retry} disabled={checking}>
        {checking ? 'Checking…' : 'Try again'}
      </button>
      <button
        type="button"
        className="offline-close"
        aria-label="Collapse offline notice"
        onClick={() => setCollapsed(true)}
      >
        ×
      </button>
    </div>
  );
}
