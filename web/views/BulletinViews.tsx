// Stand-ins until the home, programme and bulletin pages are built.
import { ProgrammesPage } from './home/programmes/ProgrammesPage';

function StandIn({ name, title }: { name: string; title: string }) {
  return (
    <section className="view-placeholder" data-view-module="BulletinViews" data-view-export={name}>
      <h2>{title}</h2>
    </section>
  );
}

export function HomeShell() {
  return <StandIn name="HomeShell" title="Home" />;
}

export function ProgrammesShell() {
  return <ProgrammesPage />;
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
