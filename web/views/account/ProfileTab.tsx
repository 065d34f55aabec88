// The account page's profile: picture, details, and the facts only an administrator changes.
import { useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import {
  PICTURE_TYPE_REFUSAL,
  initials,
  is_admin_user,
  is_owner_user,
  picture_type_ok,
  profile_body,
  safe_picture,
  update_profile,
  type ProfileFields,
  type ServerUser,
} from '../../team-server/serverTransport';
import { RolePill, message_of } from '../teamserver/formParts';
import { personLook } from '../../ui/Avatar';
import { Field } from '../../ui/Field';
import { square_picture } from './squarePicture';
import type { PageNotes } from './notes';

export const fields_of = (u: ServerUser): ProfileFields => ({
  name: u.name ?? '',
  job_title: u.job_title ?? '',
  phone: u.phone ?? '',
  dob: u.dob ?? '',
  bio: u.bio ?? '',
});

function role_note(u: ServerUser): string {
  if (is_owner_user(u)) return ' You own this team.';
  if (is_admin_user(u)) return ' You administer this team.';
  return ' Only an administrator can change this.';
}

export function Picture({ user, src }: { user: ServerUser; src: string | null }) {
  const safe = safe_picture(src);
  return safe ? (
    <img className="acct-picture" src={safe} alt="Your picture" />
  ) : (
    <span
      className="acct-picture acct-initials"
      aria-label="Your initials"
      style={personLook(user.name || user.email || '', user.id)}
    >
      {initials(user.name, user.email)}
    </span>
  );
}

export function ProfileTab({
  user,
  form,
  setForm,
  onSaved,
  notes,
}: {
  user: ServerUser;
  form: ProfileFields;
  setForm: (f: ProfileFields) => void;
  onSaved: (u: ServerUser) => void;
  notes: PageNotes;
}) {
  const [pending, setPending] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const shown = pending !== null ? pending : user.avatar;
  const hasPicture = safe_picture(shown) !== null;
  const edit = (key: keyof ProfileFields) => (e: { target: { value: string } }) =>
    setForm({ ...form, [key]: e.target.value });

  async function pick(e: ChangeEvent<HTMLInputElement>) {
    const file = e.target.files?.[0];
    // Cleared at once so that the same file can be chosen again.
    e.target.value = '';
    if (!file) return;
    if (!picture_type_ok(file.type)) return notes.fail(PICTURE_TYPE_REFUSAL);
    try {
      setPending(await square_picture(file));
    } catch (err) {
      notes.fail(message_of(err, ''));
    }
  }

  async function save(e: FormEvent) {
    e.preventDefault();
    setBusy(true);
    try {
      const saved = await update_profile(profile_body(form, pending));
      setPending(null);
      onSaved(saved);
      notes.done('Your profile has been saved.');
    } catch (err) {
      notes.fail(message_of(err, 'Could not save your profile.'));
    } finally {
      setBusy(false);
    }
  }

  return (
    <form className="ui-card ui-card-pad ui-form acct-card" onSubmit={save}>
      <h3>Your details</h3>
      <p className="ui-dim">
        Your name and picture are what colleagues see beside your changes on shared boards.
        Everything except your name is optional.
      </p>
      <div className="acct-picture-row">
        <Picture user={user} src={shown} />
        <div className="ui-form acct-picture-actions">
          <div className="ui-toolbar">
            <button type="button" className="btn" onClick={() => chooser.current?.click()}>
              {hasPicture ? 'Change picture' : 'Upload picture'}
            </button>
            {hasPicture && (
              <button type="button" className="btn" onClick={() => setPending('')}>
                Remove
              </button>
            )}
          </div>
          <p className="ui-hint">
            PNG, JPEG or WebP. Cropped to a square and shrunk on this computer before it is sent.
          </p>
          <input
            ref={chooser}
            type="file"
            accept="image/png,image/jpeg,image/webp"
            hidden
            data-testid="picture-file"
            onChange={pick}
          />
        </div>
      </div>
      <Field label="Display name" required value={form.name} onChange={edit('name')} />
      <Field
        label="Job title"
        placeholder="Project Manager"
        value={form.job_title}
        onChange={edit('job_title')}
      />
      <Field label="Phone" type="tel" inputMode="tel" value={form.phone} onChange={edit('phone')} />
      <Field
        label="Date of birth"
        type="date"
        hint="Optional. Leave blank if you would rather not say."
        value={form.dob}
        onChange={edit('dob')}
      />
      <label className="ui-label">
        About you
        <textarea
          rows={3}
          maxLength={500}
          placeholder="What you work on, and how colleagues should reach you."
          value={form.bio}
          onChange={edit('bio')}
        />
      </label>
      <dl className="ts-facts">
        <dt>Email</dt>
        <dd>{user.email}</dd>
        <dt>Role</dt>
        <dd>
          <RolePill role={user.role} />
          {role_note(user)}
        </dd>
        <dt>Team</dt>
        <dd>{user.company_name || '—'}</dd>
      </dl>
      <div className="ui-toolbar">
        <button type="submit" className="btn btn-primary" disabled={busy}>
          {busy ? 'Saving…' : 'Save changes'}
        </button>
      </div>
      <p className="ui-hint">
        These details are stored on your own company server. They are never sent to Velora.
      </p>
    </form>
  );
}
