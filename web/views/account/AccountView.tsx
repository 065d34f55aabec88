// The signed-in person's own account: profile and picture, password, two-factor sign-in, and the
// sessions in which the account is signed in. Everything lives on the team server.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  list_sessions,
  refresh_current_user,
  stored_user,
  team_server_address,
  type AccountSession,
  type ProfileFields,
  type ServerUser,
} from '../../team-server/serverTransport';
import { RolePill, message_of } from '../teamserver/formParts';
import { DevicesTab } from './DevicesTab';
import type { PageNotes } from './notes';
import { PasswordTab } from './PasswordTab';
import { ProfileTab, fields_of } from './ProfileTab';
import { SecurityTab } from './SecurityTab';
import '../teamserver/teamserver.css';
import './account.css';

const TABS = [
  ['profile', 'Profile'],
  ['password', 'Password'],
  ['security', 'Security'],
  ['devices', 'Devices'],
] as const;
type Tab = (typeof TABS)[number][0];

export const SUCCESS_MS = 4000;

export function AccountView() {
  const [user, setUser] = useState<ServerUser | null>(() => stored_user());
  const [form, setForm] = useState<ProfileFields | null>(() => {
    const u = stored_user();
    return u && fields_of(u);
  });
  const [tab, setTab] = useState<Tab>('profile');
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [sessions, setSessions] = useState<AccountSession[] | null>(null);
  const [loads, setLoads] = useState(0);
  const touched = useRef(false);

  const notes: PageNotes = {
    fail: setError,
    done: (text) => {
      setError('');
      setSuccess(text);
    },
  };

  useEffect(() => {
    if (!success) return;
    const timer = setTimeout(() => setSuccess(''), SUCCESS_MS);
    return () => clearTimeout(timer);
  }, [success]);

  useEffect(() => {
    if (!stored_user()) return;
    let live = true;
    refresh_current_user().then(
      (u) => {
        if (!live) return;
        setUser(u);
        if (!touched.current) setForm(fields_of(u));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const reloadSessions = useCallback(() => {
    setSessions(null);
    setLoads((n) => n + 1);
  }, []);

  const needSessions = tab === 'devices' && sessions === null;
  useEffect(() => {
    if (!needSessions) return;
    let live = true;
    list_sessions().then(
      (list) => live && setSessions(list),
      (err) => live && setError(message_of(err, 'Could not load your devices.')),
    );
    return () => {
      live = false;
    };
  }, [needSessions, loads]);

  if (!user || !form) {
    return (
      <section className="ui-page acct-page" data-view-module="AccountView">
        <div className="ui-empty ui-empty-box acct-signed-out">
          <h3>Not signed in</h3>
          <p>
            Connect to your team server under <b>Settings → Team server</b>.
          </p>
        </div>
      </section>
    );
  }

  return (
    <section className="ui-page acct-page" data-view-module="AccountView">
      <header className="ui-head">
        <div>
          <h2>My account</h2>
          <p className="ui-dim">
            Your details on {team_server_address}
            {user.company_name && ' · ' + user.company_name}
          </p>
        </div>
        <RolePill role={user.role} />
      </header>
      <div className="ui-seg" role="tablist" aria-label="My account">
        {TABS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={tab === key ? 'ui-seg-btn on' : 'ui-seg-btn'}
            onClick={() => {
              setError('');
              setTab(key);
            }}
          >
            {label}
          </button>
        ))}
      </div>
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      {success && (
        <p className="ui-note ui-note-ok" role="status">
          {success}
        </p>
      )}
      {tab === 'profile' && (
        <ProfileTab
          user={user}
          form={form}
          setForm={(f) => {
            touched.current = true;
            setForm(f);
          }}
          onSaved={(u) => {
            touched.current = false;
            setUser(u);
            setForm(fields_of(u));
          }}
          notes={notes}
        />
      )}
      {tab === 'password' && <PasswordTab notes={notes} onChanged={reloadSessions} />}
      {tab === 'security' && <SecurityTab notes={notes} />}
      {tab === 'devices' && (
        <DevicesTab sessions={sessions} reload={reloadSessions} notes={notes} />
      )}
    </section>
  );
}
