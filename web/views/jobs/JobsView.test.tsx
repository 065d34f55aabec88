// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reset_reachability } from '../../team-server/reachability';
import {
  install_fake_fetch,
  type FakeReply,
  type FakeRequest,
} from '../../team-server/tests/fakeFetch';
import { serverReply } from '../../tests/replies';
import { JobsView } from './JobsView';
import { iso_day } from './logic';

type Route = FakeReply | ((r: FakeRequest) => FakeReply);
let calls: FakeRequest[] = [];

const day = (offset: number) => iso_day(new Date(Date.now() + offset * 86_400_000));

// The server's own job, with the values these tests turn on.
const posted = {
  ...serverReply('job'),
  id: 'j/1',
  title: 'Planner',
  location: 'Leeds',
  contract: 'Permanent',
  salary: '£50,000',
  summary: 'Plan things',
  responsibilities: 'One\nTwo',
  qualifications: 'Patience',
  closing_date: day(-3),
  is_closed: true,
  is_owner: true,
  can_remove: true,
  application_count: 1,
  author: { name: 'Sam Lee' },
  created_at: 1_700_000_000_000,
  applied_at: null,
};

function serve(routes: Record<string, Route> = {}) {
  const all: Record<string, Route> = {
    'GET /api/nexa/jobs': { body: { jobs: [posted], can_post: true } },
    'GET /api/nexa/jobs/j%2F1': { body: posted },
    'GET /api/nexa/jobs/j%2F1/applications': { body: { applications: [] } },
    ...routes,
  };
  calls = install_fake_fetch((req) => {
    const route = all[req.method + ' ' + req.path];
    if (!route) return { status: 404, body: { error: 'no route' } };
    return typeof route === 'function' ? route(req) : route;
  });
}

const sent = (method: string, path: string) =>
  calls.filter((c) => c.method === method && c.path === path);

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  reset_reachability();
  localStorage.setItem('velora.server.token', 'tok');
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('jobs page', () => {
  it('asks to sign in when nobody is', () => {
    localStorage.clear();
    serve();
    render(<JobsView />);
    expect(screen.getByText('Sign in to Velora Nexa to see jobs.')).toBeTruthy();
    expect(calls).toHaveLength(0);
  });

  it('offers a closed job past its date to reopen only through an edit', async () => {
    serve();
    sessionStorage.setItem('velora.job-open', 'j/1');
    render(<JobsView />);
    const reopen = (await screen.findByRole('button', {
      name: 'Reopen applications',
    })) as HTMLButtonElement;
    expect(reopen.disabled).toBe(true);
    expect(screen.getByText('To reopen, edit the job and choose a new closing date.')).toBeTruthy();
    expect(sessionStorage.getItem('velora.job-open')).toBeNull();
    expect(screen.getByText('No applications yet.')).toBeTruthy();
  });

  it.each([
    [5, { closed: false }],
    [-5, {}],
  ])('an edit closing in %i days sends %j', async (offset, extra) => {
    serve({ 'PUT /api/nexa/jobs/j%2F1': { body: { ok: true } } });
    sessionStorage.setItem('velora.job-open', 'j/1');
    render(<JobsView />);
    fireEvent.click(await screen.findByRole('button', { name: 'Edit job' }));
    fireEvent.change(screen.getByLabelText('Closing date'), { target: { value: day(offset) } });
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(sent('PUT', '/api/nexa/jobs/j%2F1')).toHaveLength(1));
    const body = sent('PUT', '/api/nexa/jobs/j%2F1')[0].body as Record<string, unknown>;
    expect(body.closing_date).toBe(day(offset));
    expect('closed' in body).toBe('closed' in extra);
    if ('closed' in extra) expect(body.closed).toBe(false);
  });

  it.each([
    ['DD-MM-YYYY', '14-03-2031'],
    ['YYYY-MM-DD', '2031-03-14'],
  ])('shows the closing date in the user format %s', async (format, shown) => {
    localStorage.setItem('velora.dateFormat', format);
    serve({ 'GET /api/nexa/jobs/j%2F1': { body: { ...posted, closing_date: '2031-03-14' } } });
    sessionStorage.setItem('velora.job-open', 'j/1');
    render(<JobsView />);
    fireEvent.click(await screen.findByRole('button', { name: 'Edit job' }));
    const field = screen.getByLabelText('Closing date') as HTMLInputElement;
    expect(field.value).toBe('2031-03-14');
    expect(field.required).toBe(true);
    expect(field.closest('.ui-date')?.textContent).toBe(shown);
  });

  it('keeps a new post from closing before today', async () => {
    serve();
    render(<JobsView />);
    fireEvent.click(await screen.findByRole('button', { name: '+ Post a job' }));
    const field = screen.getByLabelText('Closing date') as HTMLInputElement;
    expect(field.value).toBe('');
    expect(field.min).toBe(day(0));
    expect(field.closest('.ui-date')?.textContent).toBe('dd-mm-yyyy');
  });

  it('refuses a C.V. over 10 MB before anything is sent', async () => {
    const open = { ...posted, is_owner: false, can_remove: false, is_closed: false };
    open.closing_date = day(10);
    serve({ 'GET /api/nexa/jobs/j%2F1': { body: open } });
    sessionStorage.setItem('velora.job-open', 'j/1');
    render(<JobsView />);
    fireEvent.click(await screen.findByRole('button', { name: 'Apply for this job' }));
    const input = screen.getByTestId('cv-input');
    const big = new File(['x'], 'cv.pdf');
    Object.defineProperty(big, 'size', { value: 10_485_761 });
    fireEvent.change(input, { target: { files: [big] } });
    expect(screen.getByRole('alert').textContent).toBe('Your C.V. must be 10 MB or smaller.');
    fireEvent.change(screen.getByLabelText(/^About you/), { target: { value: 'Me' } });
    fireEvent.change(screen.getByLabelText(/^Your experience/), { target: { value: 'Lots' } });
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(screen.getByRole('alert').textContent).toBe('Please upload your C.V.');
    expect(sent('POST', '/api/nexa/jobs/j%2F1/apply')).toHaveLength(0);
  });
});
