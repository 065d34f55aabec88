// The app-level pages of the home, programmes and bulletin views. The bulletin pages are still
// stand-ins.
import { TeamServerNeeded } from '../common/TeamServerNeeded';
import { HomeView } from './HomeView';
// The programme cards and the Programmes page register themselves with the home view.
import './programmes/register';

function StandIn({ name, title, purpose }: { name: string; title: string; purpose: string }) {
  return <TeamServerNeeded page={{ module: 'BulletinViews', exported: name, title, purpose }} />;
}

export function HomeShell() {
  return <HomeView mode="home" />;
}

export function ProgrammesShell() {
  return <HomeView mode="programmes" />;
}

export function AnnouncementsView() {
  return <StandIn name="AnnouncementsView" title="Announcements" purpose="Company announcements" />;
}

export function TasksView() {
  return (
    <StandIn name="TasksView" title="Tasks" purpose="Send tasks to yourself or a team member" />
  );
}

export function CompletedTasksView() {
  return (
    <StandIn name="CompletedTasksView" title="Completed tasks" purpose="Tasks that are done" />
  );
}

export function MyWorkView() {
  return <StandIn name="MyWorkView" title="My work" purpose="Everything assigned to you" />;
}

export function MyCalendarView() {
  return <StandIn name="MyCalendarView" title="Calendar" purpose="Your tasks and company events" />;
}
