// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import type { ComponentType } from 'react';
import { useBoard } from '../../board/board';
import { ChatView } from '../chat/ChatView';
import { FriendsView } from '../friends/FriendsView';
import {
  AnnouncementsView,
  CompletedTasksView,
  MyCalendarView,
  MyWorkView,
  TasksView,
} from '../home/BulletinViews';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

// Working locally each team page says what it needs and leads to the connection page, instead
// of a bare title over an empty page.
it.each<[string, ComponentType]>([
  ['Chat', ChatView],
  ['Connections', FriendsView],
])('%s says it needs a team server and how to connect', (title, View) => {
  const setView = vi.fn();
  useBoard.setState({ setView });
  render(<View />);
  expect(screen.getByRole('heading', { name: `${title} needs a team server` })).toBeTruthy();
  expect(screen.getByText(/working on this computer only/)).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Open Team server' }));
  expect(setView).toHaveBeenCalledWith('teamserver');
});

// The bulletin pages keep a stand-by store on this computer, so they open as themselves.
it.each<[string, ComponentType]>([
  ['My work', MyWorkView],
  ['Calendar', MyCalendarView],
  ['Tasks', TasksView],
  ['Completed tasks', CompletedTasksView],
  ['Announcements', AnnouncementsView],
])('%s works on this computer alone', async (title, View) => {
  render(<View />);
  expect(await screen.findByRole('heading', { name: title, level: 2 })).toBeTruthy();
  expect(screen.queryByText(/needs a team server/)).toBeNull();
});
