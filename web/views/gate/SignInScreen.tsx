// The sign-in and create-account screen, with the ways on from it: the password reset, the
// second step, the "Almost there" card of an account awaiting approval, and working on this
// computer only.
import { useState, type FormEvent } from 'react';
import {
  CLOSED_SIGNUP_TOOLTIP,
  PASSWORD_HINT,
  company_config,
  connected_line,
  create_tab_disabled,
  friendly_error_text,
  sign_in_title,
  submit_create,
  submit_sign_in,
  type SecondStep,
  type ServerUser,
} from '../../team-server/serverTransport';
import { ErrorNote, GateCard } from './GateParts';
import { Field } from '../../ui/Field';
import { PENDING_DEFAULT } from './gateTexts';
import { ResetScreen } from './ResetScreen';
import { SecondStepPanel } from './SecondStepPanel';

type Tab = 'signin' | 'create';

export function WorkLocallyButton({ onWorkLocally }: { onWorkLocally: () => void }) {
  return (
    <div className="gate-local">
      <button type="button" className="btn" onClick={onWorkLocally}>
        Work on this computer only
      </button>
    </div>
  );
}

export function SignInScreen({
  onSignedIn,
  onWorkLocally,
}: {
  onSignedIn: (user: ServerUser | null, newAccount: boolean) => void;
  onWorkLocally: () => void;
}) {
  const config = company_config();
  const closed = create_tab_disabled(config);
  const [tab, setTab] = useState<Tab>('signin');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [remember, setRemember] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [resetting, setResetting] = useState(false);
  const [second, setSecond] = useState<SecondStep | null>(null);
  const [pending, setPending] = useState<string | null>(null);

  function showTab(next: Tab) {
    setTab(next);
    setError('');
  }

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      if (tab === 'signin') {
        const outcome = await submit_sign_in({ email, password, remember });
        if (outcome.kind === 'session') return onSignedIn(outcome.user, false);
        setPassword('');
        setSecond(outcome);
      } else {
        const made = await submit_create({ name, email, password, confirm, remember });
        if (made.pending) {
          setPending(made.message || PENDING_DEFAULT);
        } else if ('challenge' in made) {
          setPassword('');
          setConfirm('');
          setSecond(made.challenge);
        } else if (made.user) {
          return onSignedIn(made.user, true);
        } else showTab('signin');
      }
    } catch (err) {
      setError(friendly_error_text(err));
    } finally {
      setBusy(false);
    }
  }

  if (second) {
    return (
      <GateCard>
        <h1>Finish signing in</h1>
        <SecondStepPanel
          outcome={second}
          onDone={(user) => onSignedIn(user, tab === 'create')}
          onCancel={() => {
            setSecond(null);
            setError('');
            setTab('signin');
          }}
        />
      </GateCard>
    );
  }

  if (pending !== null) {
    return (
      <GateCard>
        <h1>Almost there</h1>
        <p className="gate-lead">{pending}</p>
        <p>
          You will be able to sign in as soon as your administrator approves you
          {config.support_email ? (
            <>
              {' - contact '}
              <b>{config.support_email}</b>
              {' if it is urgent'}
            </>
          ) : null}
          .
        </p>
        <div className="gate-actions">
          <button
            type="button"
            className="btn btn-primary gate-submit"
            onClick={() => {
              setPending(null);
              setPassword('');
              setConfirm('');
              showTab('signin');
            }}
          >
            Back to sign in
          </button>
        </div>
      </GateCard>
    );
  }

  if (resetting) {
    return (
      <GateCard>
        <ResetScreen
          initialEmail={email.trim()}
          onBack={() => setResetting(false)}
          onDone={(text) => {
            setResetting(false);
            setPassword('');
            setError('');
            setSuccess(text);
            setTab('signin');
          }}
        />
      </GateCard>
    );
  }

  const create = tab === 'create';
  return (
    <GateCard>
      <h1>{sign_in_title(config)}</h1>
      <p className="gate-lead">{create ? 'Create your account.' : 'Sign in to continue.'}</p>
      <div className="ui-seg gate-tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={!create}
          className={'ui-seg-btn' + (create ? '' : ' on')}
          onClick={() => showTab('signin')}
        >
          Sign in
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={create}
          className={'ui-seg-btn' + (create ? ' on' : '')}
          disabled={closed}
          title={closed ? CLOSED_SIGNUP_TOOLTIP : undefined}
          onClick={() => showTab('create')}
        >
          Create account
        </button>
      </div>
      <form className="gate-form" onSubmit={submit} noValidate>
        {success ? <div className="ui-note ui-note-ok">{success}</div> : null}
        <ErrorNote text={error} />
        {create ? (
          <Field label="Your full name" value={name} onValue={setName} autoComplete="name" />
        ) : null}
        <Field label="Email" type="email" value={email} onValue={setEmail} autoComplete="email" />
        <Field
          label="Password"
          type="password"
          value={password}
          onValue={setPassword}
          hint={create ? PASSWORD_HINT : undefined}
          autoComplete={create ? 'new-password' : 'current-password'}
        />
        {create ? (
          <Field
            label="Confirm password"
            type="password"
            value={confirm}
            onValue={setConfirm}
            autoComplete="new-password"
          />
        ) : null}
        <label className="gate-check">
          <input
            type="checkbox"
            checked={remember}
            onChange={(e) => setRemember(e.target.checked)}
          />
          Remember me on this computer
        </label>
        {remember ? (
          <p className="ui-hint">
            Keeps you signed in until you sign out. Leave this off on a shared machine.
          </p>
        ) : null}
        <button type="submit" className="btn btn-primary gate-submit" disabled={busy}>
          {busy ? 'Please wait...' : create ? 'Create account' : 'Sign in'}
        </button>
        {create ? null : (
          <div className="gate-below">
            <button
              type="button"
              className="gate-link"
              onClick={() => {
                setError('');
                setSuccess('');
                setResetting(true);
              }}
            >
              Forgot password?
            </button>
            <span>{connected_line(config)}</span>
          </div>
        )}
      </form>
      <WorkLocallyButton onWorkLocally={onWorkLocally} />
    </GateCard>
  );
}
