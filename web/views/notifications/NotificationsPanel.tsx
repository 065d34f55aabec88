// The bell in the top bar: chat mentions, item-comment mentions and server notifications in one
// list, newest first, with a live ping for what arrives and do not disturb. Titles and excerpts
// are drawn as text.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useBoard } from '../../board/board';
import { chatApi } from '../../team-server/chat/chatApi';
import { may_mention } from '../../team-server/chat/chatEvents';
import { open_channel } from '../../team-server/chat/pending';
import { subscribe_company_events } from '../../team-server/companyEvents';
import {
  bellBadge,
  clear_notifications,
  DND_KEY,
  gather,
  list_notifications,
  open_notification_events,
  PingTracker,
  read_all_notifications,
  read_notification,
  relativeTime,
  type EntryKind,
  type PanelEntry,
} from '../../team-server/notifications';
import { chatAvailable, POLICY_EVENT } from '../../team-server/policy';
import { start_presence } from '../../team-server/presence';
import { is_signed_in, stored_user } from '../../team-server/serverTransport';
import { USER_KEY } from '../../team-server/serverUser';
import { single_flight } from '../../team-server/singleFlight';
import { CLOSE_DOCK_EVENT } from '../chatdock/dockState';
import './notifications.css';

const POLL_MS = 20_000;
const PING_MS = 7000;
const ICONS = { chat: '💬', comment: '📝', note: '🔔' } as const;

type Row = Record<string, unknown>;

// Each source's entries, and which sources answered: a failed one lists nothing this time.
async function loadEntries(): Promise<{ entries: PanelEntry[]; answered: Set<EntryKind> }> {
  const answered = new Set<EntryKind>();
  const from = (kind: EntryKind, read: Promise<Row[]>): Promise<Row[]> =>
    read.then(
      (rows) => {
        answered.add(kind);
        return rows;
      },
      () => [],
    );
  const chat = chatAvailable()
    ? from(
        'chat',
        chatApi.mentions().then((r) => r.mentions as Row[]),
      )
    : Promise.resolve([]);
  const comments = from(
    'comment',
    chatApi.comment_mentions().then((r) => r.mentions as Row[]),
  );
  const notes = from(
    'note',
    list_notifications().then((r) => r.items),
  );
  const [a, b, c] = await Promise.all([chat, comments, notes]);
  return { entries: gather(a, b, c), answered };
}

function readDnd(): boolean {
  try {
    return localStorage.getItem(DND_KEY) === '1';
  } catch {
    return false;
  }
}

function go(view: string): void {
  useBoard.getState().setView(view);
}

function route(e: PanelEntry): void {
  const session = (key: string, value: string) => {
    try {
      sessionStorage.setItem(key, value);
    } catch {
      // the target page opens on its default
    }
  };
  if (e.kind === 'note') {
    if (e.noteKind === 'connection_request' || e.noteKind === 'connection_accepted') {
      session('velora.friends-tab', e.noteKind === 'connection_request' ? 'incoming' : 'connected');
      return go('friends');
    }
    if (e.noteKind === 'job_application' && e.threadId) {
      session('velora.job-open', e.threadId);
      go('jobs');
      window.dispatchEvent(new CustomEvent('velora:job-open', { detail: e.threadId }));
      return;
    }
    if (e.taskId) {
      session('velora.task-open', e.taskId);
      return go('tasks');
    }
    if (e.boardId && e.itemId) {
      window.dispatchEvent(
        new CustomEvent('velora:open-item', { detail: { boardId: e.boardId, itemId: e.itemId } }),
      );
      return;
    }
    if (e.threadId) go('forum');
    return;
  }
  if (e.kind === 'chat') {
    go('chat');
    if (e.channelId) open_channel(e.channelId);
    return;
  }
  if (!e.boardId) return useBoard.getState().say('That item is no longer available.');
  window.dispatchEvent(
    new CustomEvent('velora:open-item', { detail: { boardId: e.boardId, itemId: e.itemId ?? '' } }),
  );
}

export function NotificationsPanel() {
  const [signedIn, setSignedIn] = useState(is_signed_in());
  useEffect(() => {
    const check = () => setSignedIn(is_signed_in());
    window.addEventListener(POLICY_EVENT, check);
    window.addEventListener('velora:server-changed', check);
    return () => {
      window.removeEventListener(POLICY_EVENT, check);
      window.removeEventListener('velora:server-changed', check);
    };
  }, []);
  return signedIn ? <Bell /> : null;
}

// Who "me" is for a chat message's mentions, read once rather than parsed from storage at each
// message of a busy conversation. Here the stored user changes only through the sign-in gate,
// which draws the shell anew, or a server change; in another window, through a storage event.
function useMyId(): () => string {
  const me = useRef('');
  useEffect(() => {
    const forget = () => {
      me.current = '';
    };
    const onStorage = (e: StorageEvent) => {
      if (e.key === USER_KEY || e.key === null) forget();
    };
    window.addEventListener('storage', onStorage);
    window.addEventListener('velora:server-changed', forget);
    window.addEventListener('velora:profile-changed', forget);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener('velora:server-changed', forget);
      window.removeEventListener('velora:profile-changed', forget);
    };
  }, []);
  // No one stored yet is asked again next time.
  return useCallback(() => (me.current ||= stored_user()?.id ?? ''), []);
}

function Bell() {
  const [entries, setEntries] = useState<PanelEntry[] | null>(null);
  const [open, setOpen] = useState(false);
  const [ping, setPing] = useState<PanelEntry | null>(null);
  const [dnd, setDnd] = useState(readDnd);
  const tracker = useRef(new PingTracker());
  const box = useRef<HTMLSpanElement>(null);
  const myId = useMyId();

  // A busy conversation streams many messages a second: loads run one at a time, and those
  // asked for meanwhile become one more.
  const flight = useRef<(() => Promise<void>) | null>(null);
  const load = useCallback(() => {
    flight.current ??= single_flight(async () => {
      if (!is_signed_in()) return;
      const { entries: list, answered } = await loadEntries();
      setEntries(list);
      const fresh = tracker.current.next(list, answered);
      if (fresh) setPing(fresh);
    });
    return flight.current();
  }, []);

  useEffect(() => start_presence({ chatAvailable }), []);

  useEffect(() => {
    const first = setTimeout(() => void load(), 0);
    const stopNotes = open_notification_events(() => void load());
    // The chat stream is shared with the other pages that follow it. A message that mentions
    // nobody here leaves the lists as they were.
    const stopChat = subscribe_company_events((ev) => {
      if (ev.type === 'mention') void load();
      else if (ev.type === 'message' && may_mention(ev, myId())) void load();
    });
    const tick = setInterval(() => {
      if (document.visibilityState === 'visible') void load();
    }, POLL_MS);
    const onVisible = () => {
      if (document.visibilityState === 'visible') void load();
    };
    const onOnline = () => void load();
    document.addEventListener('visibilitychange', onVisible);
    window.addEventListener('online', onOnline);
    return () => {
      clearTimeout(first);
      stopNotes();
      stopChat();
      clearInterval(tick);
      document.removeEventListener('visibilitychange', onVisible);
      window.removeEventListener('online', onOnline);
    };
  }, [load, myId]);

  useEffect(() => {
    if (!ping) return;
    const t = setTimeout(() => setPing(null), PING_MS);
    return () => clearTimeout(t);
  }, [ping]);

  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const esc = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    document.addEventListener('keydown', esc);
    return () => {
      document.removeEventListener('mousedown', outside);
      document.removeEventListener('keydown', esc);
    };
  }, [open]);

  const unread = (entries ?? []).filter((e) => e.unread).length;
  const list = entries ?? [];

  const toggle = () => {
    if (!open && entries === null) void load();
    // The chat dock's panel floats over the whole page; it makes way for the list.
    if (!open) window.dispatchEvent(new CustomEvent(CLOSE_DOCK_EVENT));
    setOpen(!open);
  };

  const markAll = async () => {
    const jobs: Promise<unknown>[] = [chatApi.comment_mentions_read(), read_all_notifications()];
    if (chatAvailable()) jobs.push(chatApi.mentions_read());
    await Promise.allSettled(jobs);
    setEntries((l) => (l ?? []).map((e) => ({ ...e, unread: false })));
  };

  const clearRead = async () => {
    await clear_notifications().catch(() => 0);
    setEntries((l) => (l ?? []).filter((e) => e.unread));
  };

  const click = (e: PanelEntry) => {
    if (e.unread) {
      setEntries((l) => (l ?? []).map((x) => (x.key === e.key ? { ...x, unread: false } : x)));
      if (e.kind === 'note') void read_notification(e.id).catch(() => undefined);
    }
    setOpen(false);
    // The entry is dealt with: its ping does not come back once the panel closes.
    setPing(null);
    route(e);
  };

  const setDndOn = (on: boolean) => {
    setDnd(on);
    try {
      if (on) localStorage.setItem(DND_KEY, '1');
      else localStorage.removeItem(DND_KEY);
    } catch {
      // lasts for this page
    }
  };

  return (
    <span className="ntf" ref={box}>
      <button
        type="button"
        className="ntf-bell"
        title={unread ? `Notifications — ${unread} unread` : 'Notifications'}
        aria-label={unread ? `Notifications — ${unread} unread` : 'Notifications'}
        onClick={toggle}
      >
        🔔
        {!dnd && unread > 0 ? <span className="ntf-badge">{bellBadge(unread)}</span> : null}
      </button>
      {/* On the page itself, not in the top bar: the bar's layer is under the drawer. */}
      {ping && !dnd && !open
        ? createPortal(
            <button
              type="button"
              className="ntf-ping"
              onClick={() => {
                setPing(null);
                window.dispatchEvent(new CustomEvent(CLOSE_DOCK_EVENT));
                setOpen(true);
              }}
            >
              <span aria-hidden>🔔</span>
              <span className="ntf-ping-text">
                <b>{ping.title}</b>
                {ping.excerpt ? <span>{ping.excerpt}</span> : null}
              </span>
            </button>,
            document.body,
          )
        : null}
      {/* Kept drawn while closed once loaded, so opening a long list only shows it. */}
      {open || entries !== null ? (
        <div className="ntf-panel" role="dialog" aria-label="Notifications" hidden={!open}>
          <div className="ntf-head">
            <b>Notifications</b>
            {list.some((e) => e.kind === 'note') ? (
              <button
                type="button"
                className="ntf-link"
                title="Delete notifications you have already read"
                onClick={() => void clearRead()}
              >
                Clear read
              </button>
            ) : null}
            {unread > 0 ? (
              <button type="button" className="ntf-link" onClick={() => void markAll()}>
                Mark all read
              </button>
            ) : null}
          </div>
          <label className="ntf-dnd">
            <input type="checkbox" checked={dnd} onChange={(e) => setDndOn(e.target.checked)} /> Do
            not disturb
            <span className="ntf-dnd-line">
              {dnd ? 'Badge hidden — items still collect here.' : 'Badge and live pings on.'}
            </span>
          </label>
          {entries === null ? (
            <p className="ntf-empty">Loading…</p>
          ) : list.length === 0 ? (
            <div className="ntf-empty">
              <b>Nothing needs you right now.</b>
              <p>Mentions in chat and on project items appear here.</p>
            </div>
          ) : (
            <ul className="ntf-list">
              {list.map((e) => (
                <li key={e.key}>
                  <button
                    type="button"
                    className={e.unread ? 'ntf-entry unread' : 'ntf-entry'}
                    onClick={() => click(e)}
                  >
                    <span aria-hidden>{ICONS[e.kind]}</span>
                    <span className="ntf-entry-main">
                      <span className="ntf-entry-title">{e.title}</span>
                      {e.excerpt ? <span className="ntf-excerpt">{e.excerpt}</span> : null}
                      <span className="ntf-time">{relativeTime(e.at)}</span>
                    </span>
                    {e.unread ? <span className="ntf-dot" aria-label="Unread" /> : null}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
    </span>
  );
}
