// Connections: the company's people with the user's connection to each, by tab, with the
// actions each state offers.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  type Person,
  PEOPLE_KEY,
  failure_message,
  list_people,
  request_connection,
  respond_connection,
} from '../../team-server/people';
import { is_signed_in } from '../../team-server/serverTransport';
import { Avatar } from '../../ui/Avatar';
import { TeamServerNeeded } from '../common/TeamServerNeeded';
import { confirm } from '../../ui/Dialog';
import { useRevealMore } from '../../ui/useRevealMore';
import {
  TAB_KEY,
  TABS,
  type Tab,
  as_tab,
  people_by_name,
  row_actions,
  tab_count,
  visible_people,
} from './logic';
import { remove_connection } from './removeConnection';
import './friends.css';

export const REFRESH_MS = 30_000;
export const FLASH_MS = 3_500;

function take_tab(): Tab {
  try {
    const v = sessionStorage.getItem(TAB_KEY);
    sessionStorage.removeItem(TAB_KEY);
    return as_tab(v);
  } catch {
    return 'all';
  }
}

const PAGE = { module: 'FriendsView', title: 'Connections', purpose: 'Colleagues you have added' };

// Working locally there is nobody to connect with unless the stand-by store holds people.
function has_local_people(): boolean {
  try {
    const list: unknown = JSON.parse(localStorage.getItem(PEOPLE_KEY) ?? '[]');
    return Array.isArray(list) && list.length > 0;
  } catch {
    return false;
  }
}

export function FriendsView() {
  if (!is_signed_in() && !has_local_people()) return <TeamServerNeeded page={PAGE} />;
  return <Connections />;
}

function Connections() {
  const [tab, setTab] = useState<Tab>(take_tab);
  const [people, setPeople] = useState<Person[] | null>(null);
  const [search, setSearch] = useState('');
  const [error, setError] = useState('');
  const [flash, setFlash] = useState('');
  const [busy, setBusy] = useState<string | null>(null);
  const alive = useRef(true);

  const [loads, setLoads] = useState(0);
  const reload = () => setLoads((n) => n + 1);

  useEffect(() => {
    alive.current = true;
    const load = () =>
      list_people().then(
        (list) => {
          if (!alive.current) return;
          setPeople(list);
          setError('');
        },
        (e: unknown) => {
          if (alive.current)
            setError(failure_message(e, 'The people directory could not be loaded.'));
        },
      );
    void load();
    const onChange = () => void load();
    window.addEventListener('velora:nexa-changed', onChange);
    const timer = setInterval(() => {
      if (document.visibilityState !== 'hidden') void load();
    }, REFRESH_MS);
    return () => {
      alive.current = false;
      window.removeEventListener('velora:nexa-changed', onChange);
      clearInterval(timer);
    };
  }, [loads]);

  useEffect(() => {
    if (!flash) return;
    const t = setTimeout(() => setFlash(''), FLASH_MS);
    return () => clearTimeout(t);
  }, [flash]);

  const sorted = useMemo(() => people_by_name(people ?? []), [people]);
  const shown = useMemo(() => visible_people(sorted, tab, search, true), [sorted, tab, search]);
  const counts = useMemo(() => TABS.map((t) => tab_count(people ?? [], t.id)), [people]);
  // A company of thousands: a keystroke redraws the first stretch of matches, not all of them.
  const [drawn, markEnd] = useRevealMore(shown.length, tab + '\n' + search);

  // One callback for every row, so a row redraws only when its own person or the lock changes.
  const actRef = useRef<(p: Person, action: string) => void>(() => undefined);
  const onAct = useCallback((p: Person, action: string) => actRef.current(p, action), []);

  const act = async (p: Person, action: string) => {
    setBusy(p.id);
    setError('');
    try {
      let done = '';
      if (action === '+ Add' || action === 'Request again') {
        await request_connection(p.id);
        done = 'Request sent to ' + p.name;
      } else if (action === 'Accept') {
        await respond_connection(p.id, 'accept');
        done = 'You are now connected with ' + p.name;
      } else if (action === 'Decline') {
        await respond_connection(p.id, 'decline');
        done = 'Request declined';
      } else if (action === 'Block') {
        const sure = await confirm('Block ' + p.name + '?', {
          body: 'They will no longer appear in your directory.',
          confirmText: 'Block',
          danger: true,
        });
        if (!sure) return;
        await respond_connection(p.id, 'block');
        done = 'Blocked';
      } else if (action === 'Remove') {
        const out = await remove_connection(p.id, p.name);
        if (!out.removed) return;
        done = 'Connection removed';
        if (out.warning) setError(out.warning);
      }
      if (done) setFlash(done);
      reload();
    } catch (e) {
      setError(failure_message(e, 'That could not be completed.'));
    } finally {
      if (alive.current) setBusy(null);
    }
  };

  useEffect(() => {
    actRef.current = (p, action) => void act(p, action);
  });

  return (
    <section className="ui-page friends-view" data-view-module="FriendsView">
      <header className="ui-head">
        <div>
          <h2>Connections</h2>
          <p className="ui-dim">
            Colleagues you have added. Connections are per person — nobody is told who you decline.
          </p>
        </div>
      </header>
      <div className="ui-toolbar">
        <div className="ui-seg" role="tablist">
          {TABS.map((t, i) => {
            const n = counts[i];
            return (
              <button
                key={t.id}
                type="button"
                role="tab"
                aria-selected={tab === t.id}
                className={'ui-seg-btn' + (tab === t.id ? ' on' : '')}
                onClick={() => setTab(t.id)}
              >
                {t.label}
                {n > 0 && <span className="friends-count">{n}</span>}
              </button>
            );
          })}
        </div>
        <input
          className="ui-field friends-search"
          type="search"
          placeholder="Search people or roles…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      {flash && (
        <p className="ui-note ui-note-ok" role="status">
          {flash}
        </p>
      )}
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      {people === null ? (
        !error && <p className="ui-dim">Loading people…</p>
      ) : shown.length === 0 ? (
        <div className="ui-empty ui-empty-box friends-empty">
          {tab === 'incoming' ? (
            <>
              <b>No requests waiting.</b>
              <p>When a colleague asks to connect, it appears here.</p>
            </>
          ) : (
            <>
              <b>Nobody to show here.</b>
              <p>Try another tab, or clear the search.</p>
            </>
          )}
        </div>
      ) : (
        <ul className="ui-list friends-list">
          {shown.slice(0, drawn).map((p) => (
            <FriendRow key={p.id} p={p} locked={busy !== null} onAct={onAct} />
          ))}
          {drawn < shown.length && <li className="friends-more" aria-hidden ref={markEnd} />}
        </ul>
      )}
    </section>
  );
}

const FriendRow = memo(function FriendRow({
  p,
  locked,
  onAct,
}: {
  p: Person;
  locked: boolean;
  onAct: (p: Person, action: string) => void;
}) {
  const { tag, buttons } = row_actions(p.connection);
  return (
    <li className="ui-card friends-row" data-person={p.id}>
      <Avatar name={p.name} id={p.id} src={p.avatar} size={36} showPresence />
      <div className="friends-who">
        <b>{p.name}</b>
        <span className="ui-dim">{p.role || 'Colleague'}</span>
      </div>
      {tag && <span className="ui-pill">{tag}</span>}
      {buttons.map((b) => (
        <button
          key={b}
          type="button"
          className={b === 'Accept' || b === '+ Add' ? 'btn btn-primary' : 'btn'}
          disabled={locked}
          onClick={() => onAct(p, b)}
        >
          {b}
        </button>
      ))}
    </li>
  );
});

export default FriendsView;
