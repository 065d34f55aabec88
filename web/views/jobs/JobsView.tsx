// Stand-in until the Jobs view is built.
export function JobsView() {
  return (
    <section className="view-placeholder" data-view-module="JobsView">
      <h2>Jobs</h2>
    </section>
  );
}
