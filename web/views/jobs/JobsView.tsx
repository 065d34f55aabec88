// The jobs board: the list, one job, or the post form. Another page may leave a job to open in
// `velora.job-open` or send it with `velora:job-open`.
import { useEffect, useState } from 'react';
import { JOB_OPEN_EVENT, JOB_OPEN_KEY, type JobPost } from '../../team-server/jobs';
import { is_signed_in } from '../../team-server/serverTransport';
import { JobForm } from './JobForm';
import { JobList } from './JobList';
import { JobPage } from './JobPage';
import './jobs.css';

export type JobsPage =
  { kind: 'list' } | { kind: 'view'; id: string } | { kind: 'edit'; job: JobPost | null };

function take_waiting_job(): JobsPage {
  try {
    const id = sessionStorage.getItem(JOB_OPEN_KEY);
    sessionStorage.removeItem(JOB_OPEN_KEY);
    if (id) return { kind: 'view', id };
  } catch {
    // Nothing waiting.
  }
  return { kind: 'list' };
}

export function JobsView() {
  const [page, setPage] = useState<JobsPage>(take_waiting_job);

  useEffect(() => {
    const onOpen = (e: Event) => {
      const id = (e as CustomEvent<unknown>).detail;
      if (typeof id !== 'string' || id === '') return;
      try {
        sessionStorage.removeItem(JOB_OPEN_KEY);
      } catch {
        // Nothing waiting.
      }
      setPage({ kind: 'view', id });
    };
    window.addEventListener(JOB_OPEN_EVENT, onOpen);
    return () => window.removeEventListener(JOB_OPEN_EVENT, onOpen);
  }, []);

  if (!is_signed_in()) {
    return (
      <section className="ui-page jobs" data-view-module="JobsView">
        <h2>Jobs</h2>
        <div className="ui-empty ui-empty-box jobs-empty">
          <p>
            <b>Sign in to Velora Nexa to see jobs.</b>
          </p>
          <p>
            Jobs are shared through the Nexa community, so they need a connection to the server.
          </p>
        </div>
      </section>
    );
  }

  return (
    <section className="ui-page jobs" data-view-module="JobsView">
      {page.kind === 'list' && (
        <JobList
          onOpen={(id) => setPage({ kind: 'view', id })}
          onPost={() => setPage({ kind: 'edit', job: null })}
        />
      )}
      {page.kind === 'view' && (
        <JobPage
          key={page.id}
          id={page.id}
          onBack={() => setPage({ kind: 'list' })}
          onEdit={(job) => setPage({ kind: 'edit', job })}
        />
      )}
      {page.kind === 'edit' && (
        <JobForm
          job={page.job}
          onSaved={(id) => setPage({ kind: 'view', id })}
          onCancel={() => setPage(page.job ? { kind: 'view', id: page.job.id } : { kind: 'list' })}
        />
      )}
    </section>
  );
}

export default JobsView;
