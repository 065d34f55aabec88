// Stand-ins until the home, programme and bulletin pages are built.

export function HomeShell() {
  return (
    <section
      className="view-placeholder"
      data-view-module="BulletinViews"
      data-view-export="HomeShell"
    >
      <h2>Home</h2>
    </section>
  );
}

export function ProgrammesShell() {
  return (
    <section
      className="view-placeholder"
      data-view-module="BulletinViews"
      data-view-export="ProgrammesShell"
    >
      <h2>Programmes</h2>
    </section>
  );
}

export function AnnouncementsView() {
  return (
    <section
      className="view-placeholder"
      data-view-module="BulletinViews"
      data-view-export="AnnouncementsView"
    >
      <h2>Announcements</h2>
    </section>
  );
}

export function TasksView() {
  return (
    <section
      className="view-placeholder"
      data-view-module="BulletinViews"
      data-view-export="TasksView"
    >
      <h2>Tasks</h2>
    </section>
  );
}

export function CompletedTasksView() {
  return (
    <section
      className="view-placeholder"
      data-view-module="BulletinViews"
      data-view-export="CompletedTasksView"
    >
      <h2>Completed</h2>
    </section>
  );
}

export function MyWorkView() {
  return (
    <section
      className="view-placeholder"
      data-view-module="BulletinViews"
      data-view-export="MyWorkView"
    >
      <h2>My work</h2>
    </section>
  );
}

export function MyCalendarView() {
  return (
    <section
      className="view-placeholder"
      data-view-module="BulletinViews"
      data-view-export="MyCalendarView"
    >
      <h2>Calendar</h2>
    </section>
  );
}
