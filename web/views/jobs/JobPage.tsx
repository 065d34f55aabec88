// One job: the role on the left, the facts and what this person may do on the right, and for
// the poster the applications with their C.V.s.
import { useCallback, useEffect, useState } from 'react';
import {
  delete_job,
  download_cv,
  get_job,
  list_applications,
  update_job,
  withdraw_application,
  type JobApplication,
  type JobPost,
} from '../../team-server/jobs';
import { confirm } from '../../ui/Dialog';
import { message_of } from '../teamserver/formParts';
import { ApplyDialog } from './ApplyDialog';
import {
  closing_date_text,
  fields_of,
  file_size,
  name_initials,
  reopen_blocked,
  short_date,
  status_label,
} from './logic';

const FAILED = 'That did not work. Please try again.';

export function JobPage({
  id,
  onBack,
  onEdit,
}: {
  id: string;
  onBack: () => void;
  onEdit: (job: JobPost) => void;
}) {
  const [job, setJob] = useState<JobPost | null>(null);
  const [apps, setApps] = useState<JobApplication[]>([]);
  const [error, setError] = useState('');
  const [applying, setApplying] = useState(false);

  const load = useCallback(
    () =>
      get_job(id)
        .then(async (j) => {
          const list = j.is_owner ? await list_applications(id) : [];
          setJob(j);
          setApps(list);
          setError('');
        })
        .catch((e: unknown) => setError(message_of(e, 'This job could not be loaded.'))),
    [id],
  );

  useEffect(() => {
    void load();
  }, [load]);

  const act = async (run: () => Promise<void>, after: () => void = () => void load()) => {
    try {
      await run();
      after();
    } catch (e) {
      setError(message_of(e, FAILED));
    }
  };

  if (!job) {
    return (
      <div className="jobs-page">
        <button type="button" className="btn" onClick={onBack}>
          ‹ Jobs
        </button>
        {error ? (
          <p className="ui-note ui-note-error" role="alert">
            {error}
          </p>
        ) : (
          <p className="ui-dim">Loading…</p>
        )}
      </div>
    );
  }

  const today = new Date();
  const blocked = reopen_blocked(job, today);

  const withdraw = async () => {
    const ok = await confirm('Withdraw your application?', {
      body: 'Your answers and C.V. will be deleted.',
      confirmText: 'Withdraw',
      danger: true,
    });
    if (ok) await act(() => withdraw_application(job.id));
  };

  const remove = async () => {
    const ok = await confirm('Delete this job?', {
      body: 'The job and every application and C.V. sent to it will be permanently deleted.',
      confirmText: 'Delete',
      danger: true,
    });
    if (ok) await act(() => delete_job(job.id), onBack);
  };

  return (
    <div className="jobs-page">
      <button type="button" className="btn jobs-back" onClick={onBack}>
        ‹ All jobs
      </button>
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      <div className="jobs-columns">
        <article className="ui-card ui-card-pad jobs-main">
          <span className={'ui-pill' + (job.is_closed ? '' : ' ok')}>
            {status_label(job, today)}
          </span>
          <h2 className="jobs-title">{job.title}</h2>
          <p className="jobs-by">
            <span className="jobs-initials" aria-hidden="true">
              {name_initials(job.author.name)}
            </span>
            <span>
              Posted by <b>{job.author.name}</b> on {short_date(job.created_at)}
            </span>
          </p>
          <h3>Role summary</h3>
          <p className="jobs-text">{job.summary}</p>
          <h3>Key responsibilities</h3>
          <p className="jobs-text">{job.responsibilities}</p>
          <h3>Essential qualifications &amp; skills</h3>
          <p className="jobs-text">{job.qualifications}</p>
        </article>
        <aside className="ui-card ui-card-pad jobs-side">
          <dl className="jobs-facts">
            <dt>📍 Location</dt>
            <dd>{job.location}</dd>
            <dt>🕒 Contract type &amp; hours</dt>
            <dd>{job.contract}</dd>
            <dt>💷 Salary range</dt>
            <dd>{job.salary}</dd>
            <dt>📅 Closing date</dt>
            <dd>{closing_date_text(job.closing_date)}</dd>
          </dl>
          <div className="jobs-actions">
            {job.is_owner ? (
              <>
                <button type="button" className="btn" onClick={() => onEdit(job)}>
                  Edit job
                </button>
                <button
                  type="button"
                  className="btn"
                  disabled={blocked}
                  onClick={() => void act(() => update_job(job.id, fields_of(job), !job.is_closed))}
                >
                  {job.is_closed ? 'Reopen applications' : 'Close applications'}
                </button>
                {blocked && (
                  <p className="ui-hint">To reopen, edit the job and choose a new closing date.</p>
                )}
              </>
            ) : job.applied_at !== null ? (
              <>
                <p>
                  <b>✓ You applied on {short_date(job.applied_at)}</b>
                </p>
                <p className="ui-dim">
                  Your application and C.V. can only be seen by {job.author.name}.
                </p>
                <button type="button" className="btn" onClick={() => void withdraw()}>
                  Withdraw application
                </button>
              </>
            ) : job.is_closed ? (
              <>
                <p>
                  <b>This job is closed</b>
                </p>
                <p className="ui-dim">It's no longer taking applications.</p>
              </>
            ) : (
              <button type="button" className="btn btn-primary" onClick={() => setApplying(true)}>
                Apply for this job
              </button>
            )}
            {job.can_remove && (
              <button type="button" className="btn btn-danger" onClick={() => void remove()}>
                Delete job
              </button>
            )}
          </div>
        </aside>
      </div>
      {job.is_owner && (
        <section className="ui-card ui-card-pad jobs-applicants">
          <header className="jobs-applicants-head">
            <h3>
              Applicants <span className="ui-pill">{apps.length}</span>
            </h3>
            <span className="ui-dim">🔒 Only you can see this section</span>
          </header>
          {apps.length === 0 ? (
            <div className="ui-empty">
              <p>
                <b>No applications yet.</b>
              </p>
              <p>You'll get a notification as soon as someone applies.</p>
            </div>
          ) : (
            <ul className="ui-list">
              {apps.map((a) => (
                <li key={a.id} className="jobs-application" aria-label={a.applicant.name}>
                  <div className="jobs-application-head">
                    <span className="jobs-initials" aria-hidden="true">
                      {name_initials(a.applicant.name)}
                    </span>
                    <b>{a.applicant.name}</b>
                    <span className="ui-dim">Applied {short_date(a.created_at)}</span>
                    <button
                      type="button"
                      className="btn jobs-cv"
                      onClick={() =>
                        void act(
                          () => download_cv(job.id, a),
                          () => {},
                        )
                      }
                    >
                      ⬇ {a.cv.name} ({file_size(a.cv.size)})
                    </button>
                  </div>
                  <div className="jobs-application-body">
                    <div>
                      <h4>About them and why they're a good fit</h4>
                      <p className="jobs-text">{a.about}</p>
                    </div>
                    <div>
                      <h4>Experience</h4>
                      <p className="jobs-text">{a.experience}</p>
                    </div>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
      {applying && (
        <ApplyDialog
          job={job}
          onClose={() => setApplying(false)}
          onSent={() => {
            setApplying(false);
            void load();
          }}
        />
      )}
    </div>
  );
}
