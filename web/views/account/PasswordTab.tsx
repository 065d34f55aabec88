// Changing the password, with the current one asked first.
import { useState, type FormEvent } from 'react';
import {
  PASSWORD_HINT,
  change_password,
  type PasswordChange,
} from '../../team-server/serverTransport';
import { message_of } from '../teamserver/formParts';
import { Field } from '../../ui/Field';
import type { PageNotes } from './notes';

const EMPTY: PasswordChange = { current: '', next: '', confirm: '', signOutOthers: true };

export function PasswordTab({ notes, onChanged }: { notes: PageNotes; onChanged: () => void }) {
  const [form, setForm] = useState(EMPTY);
  const [busy, setBusy] = useState(false);
  const edit = (key: 'current' | 'next' | 'confirm') => (e: { target: { value: string } }) =>
    setForm((f) => ({ ...f, [key]: e.target.value }));

  async function submit(e: FormEvent) {
    e.preventDefault();
    setBusy(true);
    try {
      const line = await change_password(form);
      setForm(EMPTY);
      onChanged();
      notes.done(line);
    } catch (err) {
      notes.fail(message_of(err, 'Could not change your password.'));
    } finally {
      setBusy(false);
    }
  }

  return (
    <form className="ui-card ui-card-pad ui-form acct-card" onSubmit={submit}>
      <h3>Change your password</h3>
      <p className="ui-dim">
        You must enter your current password. That stops somebody walking up to an unlocked computer
        and taking over the account.
      </p>
      <Field
        label="Current password"
        type="password"
        required
        autoComplete="current-password"
        value={form.current}
        onChange={edit('current')}
      />
      <Field
        label="New password"
        type="password"
        required
        autoComplete="new-password"
        hint={PASSWORD_HINT}
        value={form.next}
        onChange={edit('next')}
      />
      <Field
        label="Confirm new password"
        type="password"
        required
        autoComplete="new-password"
        value={form.confirm}
        onChange={edit('confirm')}
      />
      <label className="ui-row">
        <input
          type="checkbox"
          checked={form.signOutOthers}
          onChange={(e) => setForm((f) => ({ ...f, signOutOthers: e.target.checked }))}
        />
        Sign out of my other devices
      </label>
      <div className="ui-toolbar">
        <button type="submit" className="btn btn-primary" disabled={busy}>
          {busy ? 'Changing…' : 'Change password'}
        </button>
      </div>
    </form>
  );
}
