// "Set up your team": claims a server that was never set up and signs its first administrator
// in. The connection page shows it after Continue; the sign-in gate shows it in place of the
// sign-in screen when the built-in server still needs setting up.
import { useState, type FormEvent } from 'react';
import { PASSWORD_HINT, submit_claim, type ServerUser } from '../../team-server/serverTransport';
import { FailureBanner, Field, message_of } from './formParts';
import './teamserver.css';

export interface SetupTeamProps {
  /** The server being claimed. */
  address: string;
  onClaimed: (user: ServerUser | null) => void;
  /** Shown as "Back" when given. */
  onBack?: () => void;
}

const EMPTY = { company: '', name: '', email: '', password: '', confirm: '' };

export function SetupTeam({ address, onClaimed, onBack }: SetupTeamProps) {
  const [form, setForm] = useState(EMPTY);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const edit = (key: keyof typeof EMPTY) => (e: { target: { value: string } }) =>
    setForm((f) => ({ ...f, [key]: e.target.value }));

  async function claim(e: FormEvent) {
    e.preventDefault();
    setError('');
    setBusy(true);
    try {
      const user = await submit_claim({ address, ...form });
      setBusy(false);
      onClaimed(user);
    } catch (err) {
      setBusy(false);
      setError(message_of(err, 'Could not set up this server.'));
    }
  }

  return (
    <form className="ui-card ui-card-pad ui-form ts-card" onSubmit={claim}>
      <h3>Set up your team</h3>
      <FailureBanner text={error} />
      <p className="ui-banner warn">
        <b>This server has not been set up yet. </b>
        The first person to claim it becomes its administrator.
      </p>
      <Field label="Company name" optional value={form.company} onChange={edit('company')} />
      <Field
        label="Your full name"
        required
        autoComplete="name"
        value={form.name}
        onChange={edit('name')}
      />
      <Field
        label="Your email"
        type="email"
        required
        autoComplete="email"
        value={form.email}
        onChange={edit('email')}
      />
      <Field
        label="Choose a password"
        type="password"
        required
        autoComplete="new-password"
        hint={PASSWORD_HINT}
        value={form.password}
        onChange={edit('password')}
      />
      <Field
        label="Confirm password"
        type="password"
        required
        autoComplete="new-password"
        value={form.confirm}
        onChange={edit('confirm')}
      />
      <div className="ui-toolbar">
        {onBack && (
          <button type="button" className="btn" onClick={onBack} disabled={busy}>
            Back
          </button>
        )}
        <button type="submit" className="btn btn-primary" disabled={busy}>
          {busy ? 'Setting up…' : 'Claim server and become administrator'}
        </button>
      </div>
    </form>
  );
}
