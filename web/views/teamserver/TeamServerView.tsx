// The connection page: connect to a company team server, claim one never set up, sign in or
// ask for an account, see who is signed in, and sign out to work on this computer only.
import { useState, type FormEvent } from 'react';
import {
  COULD_NOT_REACH,
  continue_with_address,
  is_admin_user,
  stored_user,
  team_server_address,
  useGate,
  type JoinInfo,
  type SecondStep,
  type ServerUser,
} from '../../team-server/serverTransport';
import { ErrorNote } from '../gate/GateParts';
import { may_sign_out } from '../offline/signOutCheck';
import { RolePill, message_of } from './formParts';
import { Field } from '../../ui/Field';
import { JoinTeam, type JoinTab } from './JoinTeam';
import { SecondStepPanel } from '../gate/SecondStepPanel';
import { SetupTeamStep } from '../gate/SetupTeamStep';
import './teamserver.css';

type Step = 'address' | 'claim' | 'signin' | 'connected';

export function TeamServerView({ onChanged }: { onChanged?: () => void }) {
  const [user, setUser] = useState<ServerUser | null>(() => stored_user());
  const [step, setStep] = useState<Step>(() => (stored_user() ? 'connected' : 'address'));
  const [address, setAddress] = useState(team_server_address);
  const [join, setJoin] = useState<JoinInfo | null>(null);
  const [tab, setTab] = useState<JoinTab>('signin');
  const [error, setError] = useState('');
  const [info, setInfo] = useState('');
  const [busy, setBusy] = useState(false);
  const [pending, setPending] = useState<SecondStep | null>(null);

  function connected(next: ServerUser | null) {
    setPending(null);
    setError('');
    setUser(next);
    setStep('connected');
    useGate.getState().signed_in(next, false);
    onChanged?.();
  }

  async function carryOn(e: FormEvent) {
    e.preventDefault();
    setError('');
    setBusy(true);
    try {
      const found = await continue_with_address(address);
      setAddress(found.address);
      setJoin(found.join);
      setTab('signin');
      setInfo('');
      setStep(found.step);
    } catch (err) {
      setError(message_of(err, COULD_NOT_REACH));
    } finally {
      setBusy(false);
    }
  }

  async function signOut() {
    if (!(await may_sign_out())) return;
    setBusy(true);
    try {
      await useGate.getState().work_locally();
    } catch {
      // Working locally whatever the server or the browser database said.
    }
    setUser(null);
    setStep('address');
    setBusy(false);
    onChanged?.();
  }

  const online = step === 'connected';
  return (
    <section className="ui-page ts-page" data-view-module="TeamServerView">
      <header className="ui-head">
        <div>
          <h2>Team server</h2>
          <p className="ui-dim">
            Work with colleagues on shared projects. Leave this disconnected to keep using Velora
            entirely on this computer.
          </p>
        </div>
        <span className={online ? 'ts-status on' : 'ts-status'}>
          {online ? 'Connected' : 'Working locally'}
        </span>
      </header>
      <ErrorNote lead="That didn’t work. " text={error} />
      {pending ? (
        <div className="ui-card ui-card-pad ui-form ts-card">
          <h3>Finish signing in</h3>
          <p className="ui-dim">One more step before this device is trusted.</p>
          <SecondStepPanel
            outcome={pending}
            onDone={connected}
            onCancel={() => {
              setPending(null);
              setError('');
              setTab('signin');
            }}
          />
        </div>
      ) : online && user ? (
        <SignedIn user={user} busy={busy} onSignOut={signOut} />
      ) : step === 'claim' ? (
        <div className="ui-card ui-card-pad ts-card">
          <SetupTeamStep address={address} onDone={connected} onBack={() => setStep('address')} />
        </div>
      ) : step === 'signin' ? (
        <JoinTeam
          address={address}
          join={join}
          tab={tab}
          setTab={setTab}
          info={info}
          setInfo={setInfo}
          setError={setError}
          busy={busy}
          setBusy={setBusy}
          onBack={() => {
            setError('');
            setStep('address');
          }}
          onSignedIn={connected}
          onSecondStep={setPending}
        />
      ) : (
        <form className="ui-card ui-card-pad ui-form ts-card" onSubmit={carryOn}>
          <h3>Connect to your team server</h3>
          <p className="ui-dim">
            Your administrator will have given you an address. It is the computer on your network
            running Velora Server.
          </p>
          <Field
            label="Server address"
            required
            spellCheck={false}
            placeholder="http://192.168.1.20:8787"
            value={address}
            onChange={(e) => setAddress(e.target.value)}
            hint={
              <>
                Include <code>http://</code> and the port number.
              </>
            }
          />
          <div className="ui-toolbar">
            <button type="submit" className="btn btn-primary" disabled={busy}>
              {busy ? 'Checking…' : 'Continue'}
            </button>
          </div>
        </form>
      )}
    </section>
  );
}

function SignedIn({
  user,
  busy,
  onSignOut,
}: {
  user: ServerUser;
  busy: boolean;
  onSignOut: () => void;
}) {
  const who = user.name ? user.name + ' (' + user.email + ')' : user.email;
  return (
    <div className="ui-card ui-card-pad ui-form ts-card">
      <h3>You are signed in</h3>
      <p className="ui-dim">
        Boards you open are now shared with your team. Changes appear for everyone with access.
      </p>
      <dl className="ts-facts">
        <dt>Server</dt>
        <dd>{team_server_address}</dd>
        <dt>Team</dt>
        <dd>{user.company_name || '—'}</dd>
        <dt>Signed in as</dt>
        <dd>{who}</dd>
        <dt>Your role</dt>
        <dd>
          <RolePill role={user.role} />
        </dd>
      </dl>
      {is_admin_user(user) && (
        <p className="ui-note ui-note-info">
          <b>You administer this team. </b>
          Add people, set permissions and create workspaces under
          <b> Settings → Team administration</b>.
        </p>
      )}
      <div className="ui-toolbar">
        <button type="button" className="btn" onClick={onSignOut} disabled={busy}>
          Sign out and work locally
        </button>
      </div>
      <p className="ui-hint">
        Signing out does not delete anything. Your local projects on this computer are untouched.
      </p>
    </div>
  );
}
