// The jobs board's rules without any drawing: dates and the status line, sizes, the C.V.'s
// checks, the list's filters and what an edit sends.
import { initials } from '../../board/initials';
import type { JobFields, JobPost } from '../../team-server/jobs';

export const CV_MAX_BYTES = 10_485_760;
export const CV_ACCEPT = '.pdf,.doc,.docx';

/** The local day of a YYYY-MM-DD text, or null when it is not a date. */
export function parse_day(date: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return d.getMonth() === Number(m[2]) - 1 && d.getDate() === Number(m[3]) ? d : null;
}

/** Today's local date as YYYY-MM-DD. */
export function iso_day(d: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
}

export function closing_date_text(date: string): string {
  const d = parse_day(date);
  if (!d) return date;
  return d.toLocaleDateString('en-GB', { day: 'numeric', month: 'long', year: 'numeric' });
}

export function short_date(ms: number): string {
  return new Date(ms).toLocaleDateString('en-GB', {
    day: 'numeric',
    month: 'short',
    year: 'numeric',
  });
}

/** Whole days from today's local date to the closing date; null when it is not a date. */
export function days_to_closing(date: string, today: Date): number | null {
  const d = parse_day(date);
  if (!d) return null;
  const start = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  return Math.round((d.getTime() - start.getTime()) / 86_400_000);
}

export function status_label(job: JobPost, today: Date): string {
  if (job.is_closed) return 'Closed';
  const days = days_to_closing(job.closing_date, today);
  if (days === 0) return 'Closes today';
  if (days === 1) return 'Closes tomorrow';
  return 'Closes ' + closing_date_text(job.closing_date);
}

/** Reopening needs a new date once the closing date has passed. */
export function reopen_blocked(job: JobPost, today: Date): boolean {
  const days = days_to_closing(job.closing_date, today);
  return job.is_closed && days !== null && days < 0;
}

export function name_initials(name: string): string {
  return initials(name) || '?';
}

export function file_size(bytes: number): string {
  if (bytes >= 1_048_576) return (bytes / 1_048_576).toFixed(1) + ' MB';
  return Math.max(1, Math.round(bytes / 1024)) + ' KB';
}

/** Why a chosen C.V. cannot be sent; '' when it can. */
export function cv_problem(file: { name: string; size: number }): string {
  if (!/\.(pdf|docx?)$/i.test(file.name)) {
    return 'Please choose a PDF or Word document (.pdf, .doc or .docx).';
  }
  if (file.size > CV_MAX_BYTES) return 'Your C.V. must be 10 MB or smaller.';
  return '';
}

export type JobFilter = 'open' | 'all' | 'mine' | 'applied';

export const FILTERS: readonly [JobFilter, string][] = [
  ['open', 'Open roles'],
  ['all', 'All'],
  ['mine', 'My job posts'],
  ['applied', 'My applications'],
];

export function filter_jobs(
  jobs: readonly JobPost[],
  filter: JobFilter,
  search: string,
): JobPost[] {
  const q = search.trim().toLowerCase();
  return jobs.filter((j) => {
    if (filter === 'open' && j.is_closed) return false;
    if (filter === 'mine' && !j.is_owner) return false;
    if (filter === 'applied' && j.applied_at === null) return false;
    if (!q) return true;
    return [j.title, j.location, j.contract, j.salary, j.summary]
      .join(' ')
      .toLowerCase()
      .includes(q);
  });
}

export function applicants_text(n: number): string {
  return n + ' applicant' + (n === 1 ? '' : 's');
}

/** An edit reopens a post whose new closing date is today or later; else `closed` stays out. */
export function edit_closed_flag(fields: JobFields, today: Date): false | undefined {
  const days = days_to_closing(fields.closing_date, today);
  return days !== null && days >= 0 ? false : undefined;
}

export const EMPTY_FIELDS: JobFields = {
  title: '',
  location: '',
  contract: '',
  salary: '',
  summary: '',
  responsibilities: '',
  qualifications: '',
  closing_date: '',
};

export function fields_of(job: JobPost): JobFields {
  const out = { ...EMPTY_FIELDS };
  for (const k of Object.keys(EMPTY_FIELDS) as (keyof JobFields)[]) out[k] = job[k];
  return out;
}
