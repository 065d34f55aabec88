// Stand-in until the Timeline view is built.
export function TimelineView() {
  return (
    <section className="view-placeholder" data-view-module="TimelineView">
      <h2>Timeline</h2>
    </section>
  );
}
