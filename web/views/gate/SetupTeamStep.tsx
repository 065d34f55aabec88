// "Set up your team": claims a team server that was never set up and signs its first
// administrator in. The gate shows it for an unclaimed built-in server; the connection page
// shows it after its address step.
import { useState, type FormEvent } from 'react';
import { PASSWORD_HINT, submit_claim, type ServerUser } from '../../team-server/serverTransport';
import { ErrorNote } from './GateParts';
import { Field } from '../../ui/Field';

export const CLAIM_FAILED = 'Could not set up this server.';

export function SetupTeamStep({
  address,
  onDone,
  onBack,
}: {
  address: string;
  onDone: (user: ServerUser | null) => void;
  onBack?: () => void;
}) {
  const [company, setCompany] = useState('');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  async function claim(e: FormEvent) {
    e.preventDefault();
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      const user = await submit_claim({ address, company, name, email, password, confirm });
      onDone(user);
    } catch (err) {
      setError((err instanceof Error && err.message) || CLAIM_FAILED);
      setBusy(false);
    }
  }

  return (
    <form className="gate-form" onSubmit={claim} noValidate aria-label="Set up your team">
      <h2>Set up your team</h2>
      <ErrorNote lead="That didn’t work. " text={error} />
      <div className="ui-note ui-note-warn">
        <b>This server has not been set up yet. </b>
        The account you create here becomes its administrator.
      </div>
      <Field
        label="Company name"
        optional
        value={company}
        onValue={setCompany}
        autoComplete="organization"
      />
      <Field label="Your full name" value={name} onValue={setName} required autoComplete="name" />
      <Field
        label="Your email"
        type="email"
        value={email}
        onValue={setEmail}
        required
        autoComplete="email"
      />
      <Field
        label="Choose a password"
        type="password"
        value={password}
        onValue={setPassword}
        hint={PASSWORD_HINT}
        required
        autoComplete="new-password"
      />
      <Field
        label="Confirm password"
        type="password"
        value={confirm}
        onValue={setConfirm}
        required
        autoComplete="new-password"
      />
      <div className="gate-actions">
        {onBack ? (
          <button type="button" className="btn" onClick={onBack} disabled={busy}>
            Back
          </button>
        ) : null}
        <button type="submit" className="btn btn-primary gate-submit" disabled={busy}>
          {busy ? 'Setting up…' : 'Claim server and become administrator'}
        </button>
      </div>
    </form>
  );
}
