// The list of job posts with its filters and search; reloaded every 15 s and when the window
// gets the focus again.
import { useCallback, useEffect, useRef, useState } from 'react';
import { list_jobs, type JobPost } from '../../team-server/jobs';
import { message_of } from '../teamserver/formParts';
import {
  FILTERS,
  applicants_text,
  filter_jobs,
  name_initials,
  short_date,
  status_label,
  type JobFilter,
} from './logic';

const RELOAD_MS = 15000;

export function JobList({ onOpen, onPost }: { onOpen: (id: string) => void; onPost: () => void }) {
  const [jobs, setJobs] = useState<JobPost[] | null>(null);
  const [canPost, setCanPost] = useState(false);
  const [error, setError] = useState('');
  const [filter, setFilter] = useState<JobFilter>('open');
  const [search, setSearch] = useState('');
  const ask = useRef(0);

  const load = useCallback(() => {
    const n = ++ask.current;
    list_jobs().then(
      (r) => {
        if (n !== ask.current) return;
        setJobs(r.jobs);
        setCanPost(r.can_post);
        setError('');
      },
      (e) => {
        if (n === ask.current) setError(message_of(e, 'Jobs could not be loaded.'));
      },
    );
  }, []);

  useEffect(() => {
    load();
    const timer = setInterval(load, RELOAD_MS);
    window.addEventListener('focus', load);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', load);
    };
  }, [load]);

  const shown = filter_jobs(jobs ?? [], filter, search);
  const today = new Date();

  return (
    <>
      <header className="ui-head ui-head-wrap">
        <div>
          <h2>Jobs</h2>
          <p className="ui-dim">Project roles shared by the Velora Nexa community.</p>
        </div>
        {canPost && (
          <button type="button" className="btn btn-primary" onClick={onPost}>
            + Post a job
          </button>
        )}
      </header>
      <div className="ui-toolbar">
        <div className="ui-seg" role="group" aria-label="Show">
          {FILTERS.map(([key, label]) => (
            <button
              key={key}
              type="button"
              className={'ui-seg-btn' + (filter === key ? ' on' : '')}
              aria-pressed={filter === key}
              onClick={() => setFilter(key)}
            >
              {label}
            </button>
          ))}
        </div>
        <input
          className="ui-field jobs-search"
          type="search"
          value={search}
          placeholder="Search title, location or salary"
          aria-label="Search jobs"
          onChange={(e) => setSearch(e.target.value)}
        />
      </div>
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      {jobs === null ? (
        !error && <p className="ui-dim">Loading jobs…</p>
      ) : shown.length === 0 ? (
        <div className="ui-empty ui-empty-box jobs-empty">
          {jobs.length > 0 ? (
            <>
              <p>
                <b>No jobs match this view.</b>
              </p>
              <p>Try another filter or search.</p>
            </>
          ) : (
            <>
              <p>
                <b>No jobs have been posted yet.</b>
              </p>
              <p>
                {canPost ? 'Be the first to share a role with the community.' : 'Check back soon.'}
              </p>
            </>
          )}
        </div>
      ) : (
        <ul className="jobs-grid">
          {shown.map((j) => (
            <li key={j.id}>
              <button
                type="button"
                className={'ui-card jobs-card' + (j.is_closed ? ' closed' : '')}
                aria-label={j.title}
                onClick={() => onOpen(j.id)}
              >
                <span className="jobs-card-tags">
                  <span className={'ui-pill' + (j.is_closed ? '' : ' ok')}>
                    {status_label(j, today)}
                  </span>
                  {j.applied_at !== null && <span className="ui-pill ok">✓ Applied</span>}
                  {j.is_owner && (
                    <span className="ui-pill">{applicants_text(j.application_count)}</span>
                  )}
                </span>
                <span className="jobs-card-title">{j.title}</span>
                <span className="jobs-card-facts">
                  <span>📍 {j.location}</span>
                  <span>🕒 {j.contract}</span>
                  <span>💷 {j.salary}</span>
                </span>
                <span className="jobs-card-summary">{j.summary}</span>
                <span className="jobs-card-by">
                  <span className="jobs-initials" aria-hidden="true">
                    {name_initials(j.author.name)}
                  </span>
                  Posted by {j.author.name} · {short_date(j.created_at)}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}
