// Posting a job or editing one: every field required; a new post closes today or later, and an
// edit with a closing date from today on reopens the post.
import { useState } from 'react';
import { DatePicker } from '../../registry/parts';
import { create_job, update_job, type JobFields, type JobPost } from '../../team-server/jobs';
import { message_of } from '../teamserver/formParts';
import { EMPTY_FIELDS, edit_closed_flag, fields_of, iso_day, parse_day } from './logic';

const SHORT: [keyof JobFields, string, string][] = [
  ['title', 'Job title', 'Senior Project Manager'],
  ['location', 'Location', 'London (hybrid)'],
  ['contract', 'Contract type & hours', 'Permanent, full-time, 37.5 hours'],
  ['salary', 'Salary range', '£55,000 to £65,000'],
];
const LONG: [keyof JobFields, string, string, number][] = [
  ['summary', 'Role summary', 'What is this role, and why does it matter?', 4],
  ['responsibilities', 'Key responsibilities', 'Put each responsibility on its own line', 7],
  [
    'qualifications',
    'Essential qualifications & skills',
    'Put each requirement on its own line',
    7,
  ],
];

export function JobForm({
  job,
  onSaved,
  onCancel,
}: {
  job: JobPost | null;
  onSaved: (id: string) => void;
  onCancel: () => void;
}) {
  const [fields, setFields] = useState<JobFields>(() => (job ? fields_of(job) : EMPTY_FIELDS));
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const set = (k: keyof JobFields, v: string) => setFields((f) => ({ ...f, [k]: v }));

  const save = async () => {
    if (saving) return;
    setSaving(true);
    setError('');
    try {
      if (job) {
        await update_job(job.id, fields, edit_closed_flag(fields, new Date()));
        onSaved(job.id);
      } else {
        onSaved(await create_job(fields));
      }
    } catch (e) {
      setError(message_of(e, 'The job could not be saved.'));
      setSaving(false);
    }
  };

  return (
    <div className="jobs-form-page">
      <button type="button" className="btn jobs-back" onClick={onCancel}>
        ‹ Back
      </button>
      <h2>{job ? 'Edit job' : 'Post a job'}</h2>
      <p className="ui-dim">
        People apply with a short introduction, their experience and a C.V. Only you will see their
        applications.
      </p>
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      <form
        className="ui-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <fieldset className="ui-card ui-card-pad jobs-fieldset">
          <legend>The basics</legend>
          {SHORT.map(([k, label, placeholder]) => (
            <label key={k} className="ui-label">
              {label}
              <input
                required
                maxLength={200}
                value={fields[k]}
                placeholder={placeholder}
                onChange={(e) => set(k, e.target.value)}
              />
            </label>
          ))}
          <label className="ui-label">
            Closing date
            {/* Shown in the user's day-first (or year-first) format, not the platform's. */}
            <DatePicker
              className="vx-date ui-date"
              title="Closing date"
              required
              ms={parse_day(fields.closing_date)?.getTime() ?? null}
              min={job ? null : new Date().setHours(0, 0, 0, 0)}
              onPick={(ms) => set('closing_date', ms === null ? '' : iso_day(new Date(ms)))}
            />
          </label>
        </fieldset>
        <fieldset className="ui-card ui-card-pad jobs-fieldset">
          <legend>The role</legend>
          {LONG.map(([k, label, placeholder, rows]) => (
            <label key={k} className="ui-label">
              {label}
              <textarea
                required
                maxLength={10000}
                rows={rows}
                value={fields[k]}
                placeholder={placeholder}
                onChange={(e) => set(k, e.target.value)}
              />
            </label>
          ))}
        </fieldset>
        <div className="ui-toolbar">
          <button type="submit" className="btn btn-primary" disabled={saving}>
            {saving ? 'Saving…' : job ? 'Save changes' : 'Post job'}
          </button>
          <button type="button" className="btn" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </form>
    </div>
  );
}
