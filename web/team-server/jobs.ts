// The jobs board's operations on the team server's /api/nexa/jobs routes, ids encoded in every
// path. The board lives only on the server.

import { download_to_file } from './downloads';
import { server_time_ms } from './forumRecords';
import { server_request } from './serverRequest';

export const JOB_OPEN_EVENT = 'velora:job-open';
export const JOB_OPEN_KEY = 'velora.job-open';

export interface JobFields {
  title: string;
  location: string;
  contract: string;
  salary: string;
  summary: string;
  responsibilities: string;
  qualifications: string;
  closing_date: string;
}

export interface JobPost extends JobFields {
  id: string;
  is_closed: boolean;
  is_owner: boolean;
  can_remove: boolean;
  applied_at: number | null;
  application_count: number;
  author: { name: string };
  created_at: number;
}

export interface JobApplication {
  id: string;
  applicant: { name: string };
  created_at: number;
  about: string;
  experience: string;
  cv: { name: string; size: number };
}

const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v));
const record = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' ? (v as Record<string, unknown>) : {};

export function normalise_job(raw: unknown): JobPost {
  const r = record(raw);
  return {
    id: text(r.id),
    title: text(r.title),
    location: text(r.location),
    contract: text(r.contract),
    salary: text(r.salary),
    summary: text(r.summary),
    responsibilities: text(r.responsibilities),
    qualifications: text(r.qualifications),
    closing_date: text(r.closing_date),
    is_closed: r.is_closed === true || r.is_closed === 1,
    is_owner: r.is_owner === true || r.is_owner === 1,
    can_remove: r.can_remove === true || r.can_remove === 1,
    applied_at:
      r.applied_at === undefined || r.applied_at === null ? null : server_time_ms(r.applied_at),
    application_count: Number(r.application_count) || 0,
    author: { name: text(record(r.author).name) },
    created_at: server_time_ms(r.created_at),
  };
}

function normalise_application(raw: unknown): JobApplication {
  const r = record(raw);
  const cv = record(r.cv);
  return {
    id: text(r.id),
    applicant: { name: text(record(r.applicant).name) },
    created_at: server_time_ms(r.created_at),
    about: text(r.about),
    experience: text(r.experience),
    cv: { name: text(cv.name), size: Number(cv.size) || 0 },
  };
}

const path = (id: string) => '/api/nexa/jobs/' + encodeURIComponent(id);

export async function list_jobs(): Promise<{ jobs: JobPost[]; can_post: boolean }> {
  const r = record(await server_request('GET', '/api/nexa/jobs'));
  return {
    jobs: (Array.isArray(r.jobs) ? r.jobs : []).map(normalise_job),
    can_post: r.can_post === true,
  };
}

export async function get_job(id: string): Promise<JobPost> {
  return normalise_job(await server_request('GET', path(id)));
}

export async function create_job(fields: JobFields): Promise<string> {
  return text(record(await server_request('POST', '/api/nexa/jobs', fields)).id);
}

/** `closed` left out keeps the post's flag as it is. */
export async function update_job(id: string, fields: JobFields, closed?: boolean): Promise<void> {
  await server_request('PUT', path(id), closed === undefined ? fields : { ...fields, closed });
}

export async function delete_job(id: string): Promise<void> {
  await server_request('DELETE', path(id));
}

/** Sends an application built by `application_body`: {about, experience, cv {name, data}}. */
export async function apply_for_job(id: string, body: Blob): Promise<void> {
  await server_request('POST', path(id) + '/apply', body);
}

export async function withdraw_application(id: string): Promise<void> {
  await server_request('DELETE', path(id) + '/apply');
}

export async function list_applications(id: string): Promise<JobApplication[]> {
  const r = record(await server_request('GET', path(id) + '/applications'));
  return (Array.isArray(r.applications) ? r.applications : []).map(normalise_application);
}

export function download_cv(jobId: string, application: JobApplication): Promise<void> {
  return download_to_file(
    path(jobId) + '/applications/' + encodeURIComponent(application.id) + '/cv',
    application.cv.name,
  );
}
