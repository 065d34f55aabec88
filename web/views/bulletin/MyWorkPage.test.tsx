// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { MyWorkPage } from './MyWorkPage';

vi.mock('../home/mywork', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../home/mywork')>()),
  useMyWork: () => [],
}));
vi.mock('../../team-server/bulletin', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../team-server/bulletin')>();
  return {
    ...real,
    save_task: (t: { title: string }) =>
      t.title === 'Refused' ? Promise.reject(new Error('Not allowed.')) : real.save_task(t),
  };
});

const today = new Date();
today.setHours(17, 0, 0, 0);
const stored = [
  { id: 't1', title: 'Late', assignee_id: 'local', due_at: today.getTime() - 3 * 86400000 },
  { id: 't2', title: 'Refused', assignee_id: 'local', due_at: today.getTime(), status: 'todo' },
  { id: 't3', title: 'Someday', assignee_id: 'local' },
  { id: 't4', title: 'Done', assignee_id: 'local', status: 'done' },
];

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('velora.v41.tasks', JSON.stringify(stored));
});
afterEach(() => cleanup());

const group = (name: string) => screen.getByRole('region', { name });
const pickStatus = (row: HTMLElement, label: string) => {
  fireEvent.click(within(row).getByTitle('Change status'));
  fireEvent.click(screen.getByRole('menuitem', { name: new RegExp('^' + label) }));
};

it('groups my open tasks by due date and saves a new status', async () => {
  render(<MyWorkPage />);
  await screen.findByText('Late');
  expect(within(group('Overdue')).getByText('Late')).toBeTruthy();
  expect(within(group('This week')).getByText('Refused')).toBeTruthy();
  expect(within(group('Later')).getByText('Someday')).toBeTruthy();
  expect(screen.queryByText('Done')).toBeNull();
  const row = screen.getByText('Late').closest('li') as HTMLElement;
  expect(within(row).getByTitle('Change status').textContent).toBe('Not started');
  pickStatus(row, 'Working on it');
  await waitFor(() =>
    expect(JSON.parse(localStorage.getItem('velora.v41.tasks') as string)[0].status).toBe(
      'working',
    ),
  );
  await waitFor(() =>
    expect(screen.getByText('Late').closest('li')?.getAttribute('aria-busy')).toBe('false'),
  );
  pickStatus(screen.getByText('Late').closest('li') as HTMLElement, 'Done');
  await waitFor(() => expect(screen.queryByText('Late')).toBeNull());
});

it('withdraws a change that fails and says why', async () => {
  render(<MyWorkPage />);
  const row = (await screen.findByText('Refused')).closest('li') as HTMLElement;
  pickStatus(row, 'Stuck');
  expect(await screen.findByRole('alert')).toHaveProperty(
    'textContent',
    "Couldn't save \u201cRefused\u201d: Not allowed. Dismiss",
  );
  expect(within(row).getByTitle('Change status').textContent).toBe('Not started');
  fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
  expect(screen.queryByRole('alert')).toBeNull();
});
