// Stand-in until the Key milestones view is built.
export function KeyMilestonesView() {
  return (
    <section className="view-placeholder" data-view-module="KeyMilestonesView">
      <h2>Key milestones</h2>
    </section>
  );
}
