// The profile form a new account sees once, before the application.
import { useState, type FormEvent } from 'react';
import {
  friendly_error_text,
  profile_completion_body,
  update_profile,
  type ServerUser,
} from '../../team-server/serverTransport';
import { ErrorNote, GateCard } from './GateParts';
import { Field } from '../../ui/Field';
import { welcome_title } from './gateTexts';

export function ProfileScreen({ user, onDone }: { user: ServerUser | null; onDone: () => void }) {
  const [jobTitle, setJobTitle] = useState('');
  const [phone, setPhone] = useState('');
  const [dob, setDob] = useState('');
  const [bio, setBio] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  async function save(e: FormEvent) {
    e.preventDefault();
    if (busy) return;
    setError('');
    setBusy(true);
    try {
      await update_profile(profile_completion_body({ job_title: jobTitle, phone, dob, bio }));
      onDone();
    } catch (err) {
      setError(friendly_error_text(err));
      setBusy(false);
    }
  }

  return (
    <GateCard>
      <form className="gate-form" onSubmit={save} noValidate>
        <h1>{welcome_title(user?.name)}</h1>
        <p className="gate-lead">
          Tell your colleagues a little about you. Every field is optional and you can change it
          later under My account.
        </p>
        <ErrorNote text={error} />
        <Field
          label="Job title"
          value={jobTitle}
          onValue={setJobTitle}
          placeholder="e.g. Project Manager"
          autoComplete="organization-title"
        />
        <Field label="Phone" type="tel" value={phone} onValue={setPhone} placeholder="Optional" />
        <Field
          label="Date of birth"
          type="date"
          value={dob}
          onValue={setDob}
          hint="Used only for birthday reminders inside your team. Leave blank to skip."
        />
        <label className="dlg-field">
          <span className="dlg-label">Short bio</span>
          <textarea
            rows={3}
            value={bio}
            placeholder="What you work on"
            onChange={(e) => setBio(e.target.value)}
          />
        </label>
        <div className="gate-actions">
          <button type="button" className="btn" onClick={onDone} disabled={busy}>
            Skip for now
          </button>
          <button type="submit" className="btn btn-primary gate-submit" disabled={busy}>
            {busy ? 'Saving...' : 'Save and continue'}
          </button>
        </div>
      </form>
    </GateCard>
  );
}
