// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TasksPage } from './TasksPage';

const today17 = new Date();
today17.setHours(17, 0, 0, 0);
const yesterday = new Date(today17.getTime() - 86400000);
const yesterdayText = yesterday.toLocaleDateString('en-GB', { day: 'numeric', month: 'short' });

const stored = [
  {
    id: 't1',
    title: 'Due today',
    creator_id: 'bo',
    creator_name: 'Bo Day',
    assignee_id: 'local',
    due_at: today17.getTime(),
  },
  {
    id: 't2',
    title: 'Late one',
    creator_id: 'local',
    creator_name: 'Me',
    assignee_id: 'local',
    due_at: yesterday.getTime(),
    priority: 'crit',
  },
  { id: 't3', title: 'For Bo', creator_id: 'local', assignee_id: 'bo', assignee_name: 'Bo Day' },
  {
    id: 't4',
    title: 'Finished',
    creator_id: 'local',
    assignee_id: 'local',
    status: 'done',
    completed_at: 5,
  },
];

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem('velora.v41.tasks', JSON.stringify(stored));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const row = (title: string) =>
  within(document.querySelector('tbody') as HTMLElement)
    .getByText(title)
    .closest('tr') as HTMLElement;
const rowTitles = () =>
  Array.from(document.querySelectorAll('tbody .task-title')).map((e) => e.textContent);

describe('tasks page', () => {
  it('lists my open tasks by due date with their due labels and chip counts', async () => {
    render(<TasksPage completed={false} />);
    await screen.findByText('Due today');
    expect(rowTitles()).toEqual(['Late one', 'Due today']);
    expect(within(row('Due today')).getByText('Today')).toBeTruthy();
    expect(within(row('Late one')).getByText('Overdue · ' + yesterdayText)).toBeTruthy();
    expect(within(row('Late one')).getByText('Critical')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Sent by me1' })).toBeTruthy();
  });

  it.each<[string, string, string[]]>([
    ['Sent by me', 'Sent to', ['For Bo']],
    ['Completed', 'From', ['Finished']],
    ['All', 'From', ['Late one', 'Due today', 'For Bo', 'Finished']],
  ])('the chip %s lists its tasks under the column %s', async (chip, column, titles) => {
    render(<TasksPage completed={false} />);
    await screen.findByText('Due today');
    fireEvent.click(screen.getByRole('button', { name: new RegExp('^' + chip + '\\d') }));
    expect(rowTitles()).toEqual(titles);
    expect(screen.getByRole('columnheader', { name: column })).toBeTruthy();
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe(
      chip === 'Completed' ? 'Completed tasks' : 'Tasks',
    );
  });

  it('opens a prefilled task from the session as Medium and forgets the key', async () => {
    sessionStorage.setItem('velora.task-new', JSON.stringify({ title: 'From a note' }));
    sessionStorage.setItem('velora.task-filter', 'all');
    render(<TasksPage completed={false} />);
    const dialog = await screen.findByRole('dialog', { name: 'New task' });
    expect((within(dialog).getByLabelText('Task') as HTMLInputElement).value).toBe('From a note');
    expect((within(dialog).getByLabelText('Priority') as HTMLSelectElement).value).toBe('medium');
    expect(sessionStorage.getItem('velora.task-new')).toBeNull();
    expect(sessionStorage.getItem('velora.task-filter')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Send task' }));
    await waitFor(() => expect(rowTitles()).toContain('From a note'));
    expect(within(row('From a note')).getByText('Medium')).toBeTruthy();
  });

  it('ticks a task off and re-opens it from the completed list', async () => {
    render(<TasksPage completed={false} />);
    await screen.findByText('Due today');
    fireEvent.click(within(row('Due today')).getByRole('checkbox', { name: 'Mark complete' }));
    await waitFor(() => expect(rowTitles()).toEqual(['Late one']));
    fireEvent.click(screen.getByRole('button', { name: /^Completed\d/ }));
    expect(rowTitles()).toEqual(['Due today', 'Finished']);
  });

  it('a row drawn again for another chip shows and acts on the task it now holds', async () => {
    render(<TasksPage completed={false} />);
    await screen.findByText('Due today');
    fireEvent.click(screen.getByRole('button', { name: /^Completed\d/ }));
    const first = document.querySelector('tbody tr') as HTMLElement;
    expect(first.querySelector('.task-title.done')?.textContent).toBe('Finished');
    fireEvent.click(within(first).getByRole('checkbox', { name: 'Re-open' }));
    await waitFor(() => expect(rowTitles()).toEqual([]));
    fireEvent.click(screen.getByRole('button', { name: /^Assigned to me\d/ }));
    expect(rowTitles()).toEqual(['Late one', 'Due today', 'Finished']);
    expect(document.querySelectorAll('tbody .task-title.done')).toHaveLength(0);
  });

  it('opens the task from the session in the panel, and posts updates with Ctrl+Enter', async () => {
    sessionStorage.setItem('velora.task-open', 't1');
    render(<TasksPage completed={false} />);
    const panel = await screen.findByRole('complementary', { name: 'Task' });
    expect(within(panel).getByText('No updates yet.')).toBeTruthy();
    // Not the creator: no edit or delete.
    expect(within(panel).queryByRole('button', { name: 'Delete' })).toBeNull();
    const field = within(panel).getByPlaceholderText('Write an update… use @ to mention someone');
    fireEvent.change(field, { target: { value: '  <i>first</i>  ' } });
    fireEvent.keyDown(field, { key: 'Enter', ctrlKey: true });
    expect(await within(panel).findByText('<i>first</i>')).toBeTruthy();
    // The list refresh can paint the update a turn before the post's own answer clears the field.
    await waitFor(() => expect((field as HTMLTextAreaElement).value).toBe(''));
    await waitFor(() => expect(within(row('Due today')).getByText('1')).toBeTruthy());
  });
});

describe('tasks page with a long list', () => {
  // 150 tasks sent to me, due one day apart so their order is their number.
  const many = Array.from({ length: 150 }, (_, i) => ({
    id: 'm' + i,
    title: 'Long ' + i,
    creator_id: 'bo',
    creator_name: 'Bo Day',
    assignee_id: 'local',
    due_at: today17.getTime() + i * 86400000,
  }));
  let seen: (() => void) | null = null;

  beforeEach(() => {
    localStorage.setItem('velora.v41.tasks', JSON.stringify(many));
    seen = null;
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(private report: (e: { isIntersecting: boolean }[]) => void) {}
        observe() {
          seen = () => act(() => this.report([{ isIntersecting: true }]));
        }
        disconnect() {}
      },
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  it('draws a first stretch, the next as its end comes near, and starts again on a chip', async () => {
    render(<TasksPage completed={false} />);
    await screen.findByText('Long 0');
    expect(rowTitles()).toHaveLength(60);
    seen?.();
    expect(rowTitles()).toHaveLength(120);
    seen?.();
    expect(rowTitles()).toHaveLength(150);
    expect(rowTitles().at(-1)).toBe('Long 149');
    expect(document.querySelector('tr.tasks-more')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /^All\d/ }));
    expect(rowTitles()).toHaveLength(60);
    expect(screen.getByRole('button', { name: /^All150/ })).toBeTruthy();
  });

  it('draws far enough to show the task opened from the session', async () => {
    sessionStorage.setItem('velora.task-open', 'm99');
    render(<TasksPage completed={false} />);
    await screen.findByRole('complementary', { name: 'Task' });
    expect(rowTitles()).toHaveLength(100);
    expect(row('Long 99').className).toBe('on');
  });
});
