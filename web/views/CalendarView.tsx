// Stand-in until the Calendar view is built.
export function CalendarView() {
  return (
    <section className="view-placeholder" data-view-module="CalendarView">
      <h2>Calendar</h2>
    </section>
  );
}
