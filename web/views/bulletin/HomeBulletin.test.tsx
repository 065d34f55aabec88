// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { normalise_announcement, normalise_task } from '../../team-server/bulletinRecords';
import { Banners, MyTasksWidget } from './HomeBulletin';

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('home banners', () => {
  const list = [
    { id: 'a1', title: 'Town hall', show_banner: true },
    { id: 'a2', title: 'Quiet one', show_banner: false },
    { id: 'a3', title: 'Party', show_banner: true },
  ].map(normalise_announcement);

  it('a dismissed banner stays dismissed after a restart', () => {
    const first = render(<Banners list={list} />);
    expect(screen.getAllByRole('status').map((b) => b.textContent)).toEqual([
      '📢 Town hallRead×',
      '📢 PartyRead×',
    ]);
    const townHall = screen.getByText(/Town hall/).closest('[role=status]') as HTMLElement;
    fireEvent.click(within(townHall).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByText(/Town hall/)).toBeNull();
    first.unmount();
    render(<Banners list={list} />);
    expect(screen.queryByText(/Town hall/)).toBeNull();
    expect(screen.getByText(/Party/)).toBeTruthy();
  });

  it('"Read" goes to the announcements', () => {
    const setView = vi.fn();
    useBoard.setState({ setView });
    render(<Banners list={list} />);
    fireEvent.click(screen.getAllByRole('button', { name: 'Read' })[0]!);
    expect(setView).toHaveBeenCalledWith('announcements');
  });
});

describe('my tasks on Home', () => {
  const now = new Date(2026, 2, 10, 9).getTime();
  const at = (d: number, h = 17) => new Date(2026, 2, d, h).getTime();

  it('lists my open tasks by due date with labels and who sent them', () => {
    const tasks = [
      { id: 'x', title: 'Undated', assignee_id: 'me', creator_id: 'me' },
      {
        id: 'y',
        title: 'Today’s',
        assignee_id: 'me',
        creator_id: 'bo',
        creator_name: 'Bo Day',
        due_at: at(10),
      },
      {
        id: 'z',
        title: 'Late',
        assignee_id: 'me',
        creator_id: 'me',
        due_at: at(9),
        link_label: 'Alpha',
      },
      { id: 'w', title: 'Not mine', assignee_id: 'bo', creator_id: 'me', due_at: at(1) },
      { id: 'v', title: 'Done', assignee_id: 'me', creator_id: 'me', status: 'done' },
    ].map(normalise_task);
    render(<MyTasksWidget tasks={tasks} me="me" now={now} />);
    const rows = screen.getAllByRole('listitem').map((r) => r.textContent);
    expect(rows).toEqual(['LateOverdue · 9 MarAlpha', 'Today’sTodayBD', 'UndatedNo date']);
    expect(screen.getByTitle('From Bo Day')).toBeTruthy();
  });

  it('says when nothing is assigned', () => {
    render(<MyTasksWidget tasks={[]} me="me" now={now} />);
    expect(screen.getByText('All done — nothing assigned to you 🎉')).toBeTruthy();
  });
});
