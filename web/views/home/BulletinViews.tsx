// The app-level pages of the home, programmes and bulletin views. The bulletin pages work the
// same on this computer alone: their operations keep a local stand-by store until sign-in.
import { AnnouncementsPage } from '../bulletin/AnnouncementsPage';
import { HomeBulletinShell } from '../bulletin/HomeBulletin';
import { MyCalendarPage } from '../bulletin/MyCalendarPage';
import { MyWorkPage } from '../bulletin/MyWorkPage';
import { TasksPage } from '../bulletin/TasksPage';
import { HomeView } from './HomeView';
// The programme cards and the Programmes page register themselves with the home view.
import './programmes/register';

export function HomeShell() {
  return <HomeBulletinShell />;
}

export function ProgrammesShell() {
  return <HomeView mode="programmes" />;
}

export function AnnouncementsView() {
  return <AnnouncementsPage />;
}

export function TasksView() {
  return <TasksPage completed={false} />;
}

export function CompletedTasksView() {
  return <TasksPage completed />;
}

export function MyWorkView() {
  return <MyWorkPage />;
}

export function MyCalendarView() {
  return <MyCalendarPage />;
}
