import { describe, expect, it } from 'vitest';
import type { JobPost } from '../../team-server/jobs';
import {
  closing_date_text,
  cv_problem,
  days_to_closing,
  edit_closed_flag,
  file_size,
  filter_jobs,
  name_initials,
  reopen_blocked,
  status_label,
  EMPTY_FIELDS,
} from './logic';

const today = new Date(2025, 5, 10, 15, 30); // 10 June 2025, afternoon, local time

function job(over: Partial<JobPost> = {}): JobPost {
  return {
    ...EMPTY_FIELDS,
    id: 'j',
    title: 'Project Manager',
    location: 'Leeds',
    contract: 'Permanent',
    salary: '£50,000',
    summary: 'Run the rollout',
    closing_date: '2025-07-01',
    is_closed: false,
    is_owner: false,
    can_remove: false,
    applied_at: null,
    application_count: 0,
    author: { name: 'Ada Jones' },
    created_at: 0,
    ...over,
  };
}

describe('C.V. checks before upload', () => {
  it.each([
    ['cv.pdf', 10_485_760, ''],
    ['cv.pdf', 10_485_761, 'Your C.V. must be 10 MB or smaller.'],
    ['CV.PDF', 100, ''],
    ['cv.DocX', 100, ''],
    ['cv.doc', 100, ''],
    ['cv.pdf.exe', 100, 'Please choose a PDF or Word document (.pdf, .doc or .docx).'],
    ['cv.txt', 100, 'Please choose a PDF or Word document (.pdf, .doc or .docx).'],
  ])('%s of %i bytes: %j', (name, size, problem) => {
    expect(cv_problem({ name, size })).toBe(problem);
  });
});

describe('sizes, names and dates', () => {
  it.each([
    [1_536, '2 KB'],
    [1_572_864, '1.5 MB'],
    [10, '1 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1.0 MB'],
  ])('%i bytes show as %s', (bytes, text) => {
    expect(file_size(bytes)).toBe(text);
  });

  it.each([
    ['Ada Jones Smith', 'AJ'],
    ['ada', 'A'],
    ['  ', '?'],
  ])('%j has initials %s', (name, text) => {
    expect(name_initials(name)).toBe(text);
  });

  it.each([
    [job({ is_closed: true }), 'Closed'],
    [job({ closing_date: '2025-06-10' }), 'Closes today'],
    [job({ closing_date: '2025-06-11' }), 'Closes tomorrow'],
    [job({ closing_date: '2025-07-01' }), 'Closes 1 July 2025'],
    [job({ closing_date: 'soon' }), 'Closes soon'],
  ])('status of %#: %s', (j, text) => {
    expect(status_label(j, today)).toBe(text);
  });

  it('counts whole local days and shows a non-date as it is', () => {
    expect(days_to_closing('2025-06-09', today)).toBe(-1);
    expect(days_to_closing('2025-02-30', today)).toBeNull();
    expect(closing_date_text('next month')).toBe('next month');
  });
});

describe('closing and reopening', () => {
  it.each([
    ['2025-06-10', false], // today counts as open again
    ['2025-12-01', false],
    ['2025-06-09', undefined], // a past date leaves `closed` out
  ])('an edit closing on %s sends closed %j', (closing_date, flag) => {
    expect(edit_closed_flag({ ...EMPTY_FIELDS, closing_date }, today)).toBe(flag);
  });

  it.each([
    [job({ is_closed: true, closing_date: '2025-06-01' }), true],
    [job({ is_closed: true, closing_date: '2025-06-10' }), false],
    [job({ is_closed: false, closing_date: '2025-06-01' }), false],
  ])('reopening %# is blocked: %s', (j, blocked) => {
    expect(reopen_blocked(j, today)).toBe(blocked);
  });
});

describe('list filters', () => {
  const jobs = [
    job({ id: 'open', title: 'Scheduler', salary: '£40k' }),
    job({ id: 'closed', is_closed: true }),
    job({ id: 'mine', is_owner: true, location: 'Remote' }),
    job({ id: 'applied', applied_at: 5 }),
  ];
  it.each([
    ['open', '', ['open', 'mine', 'applied']],
    ['all', '', ['open', 'closed', 'mine', 'applied']],
    ['mine', '', ['mine']],
    ['applied', '', ['applied']],
    ['all', '  £40K ', ['open']],
    ['all', 'remote', ['mine']],
  ] as const)('%s with %j keeps %j', (filter, search, ids) => {
    expect(filter_jobs(jobs, filter, search).map((j) => j.id)).toEqual(ids);
  });
});
