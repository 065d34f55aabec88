// Stand-in until the Baselines view is built.
export function BaselinesView() {
  return (
    <section className="view-placeholder" data-view-module="BaselinesView">
      <h2>Baselines</h2>
    </section>
  );
}
