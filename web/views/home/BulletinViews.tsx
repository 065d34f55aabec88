// The app-level pages of the home, programmes and bulletin views. The bulletin pages hold the
// company's shared records, so working on this computer alone they say what they need.
import type { ReactNode } from 'react';
import { is_signed_in } from '../../team-server/serverTransport';
import { AnnouncementsPage } from '../bulletin/AnnouncementsPage';
import { HomeBulletinShell } from '../bulletin/HomeBulletin';
import { MyCalendarPage } from '../bulletin/MyCalendarPage';
import { MyWorkPage } from '../bulletin/MyWorkPage';
import { TasksPage } from '../bulletin/TasksPage';
import { TeamServerNeeded } from '../common/TeamServerNeeded';
import { HomeView } from './HomeView';
// The programme cards and the Programmes page register themselves with the home view.
import './programmes/register';

function StandIn({
  name,
  title,
  purpose,
  children,
}: {
  name: string;
  title: string;
  purpose: string;
  children?: ReactNode;
}) {
  if (children && is_signed_in()) return children;
  return <TeamServerNeeded page={{ module: 'BulletinViews', exported: name, title, purpose }} />;
}

export function HomeShell() {
  return <HomeBulletinShell />;
}

export function ProgrammesShell() {
  return <HomeView mode="programmes" />;
}

export function AnnouncementsView() {
  return (
    <StandIn name="AnnouncementsView" title="Announcements" purpose="Company announcements">
      <AnnouncementsPage />
    </StandIn>
  );
}

export function TasksView() {
  return (
    <StandIn name="TasksView" title="Tasks" purpose="Send tasks to yourself or a team member">
      <TasksPage completed={false} />
    </StandIn>
  );
}

export function CompletedTasksView() {
  return (
    <StandIn name="CompletedTasksView" title="Completed tasks" purpose="Tasks that are done">
      <TasksPage completed />
    </StandIn>
  );
}

export function MyWorkView() {
  return (
    <StandIn name="MyWorkView" title="My work" purpose="Everything assigned to you">
      <MyWorkPage />
    </StandIn>
  );
}

export function MyCalendarView() {
  return (
    <StandIn name="MyCalendarView" title="Calendar" purpose="Your tasks and company events">
      <MyCalendarPage />
    </StandIn>
  );
}
