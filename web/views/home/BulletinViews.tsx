// The app-level pages of the home, programmes and bulletin views. The bulletin pages are still
// stand-ins.
import { HomeView } from './HomeView';
// The programme cards and the Programmes page register themselves with the home view.
import './programmes/register';

function StandIn({ name, title }: { name: string; title: string }) {
  return (
    <section className="view-placeholder" data-view-module="BulletinViews" data-view-export={name}>
      <h2>{title}</h2>
    </section>
  );
}

export function HomeShell() {
  return <HomeView mode="home" />;
}

export function ProgrammesShell() {
  return <HomeView mode="programmes" />;
}

export function AnnouncementsView() {
  return <StandIn name="AnnouncementsView" title="Announcements" />;
}

export function TasksView() {
  return <StandIn name="TasksView" title="Tasks" />;
}

export function CompletedTasksView() {
  return <StandIn name="CompletedTasksView" title="Completed" />;
}

export function MyWorkView() {
  return <StandIn name="MyWorkView" title="My work" />;
}

export function MyCalendarView() {
  return <StandIn name="MyCalendarView" title="Calendar" />;
}
