// Stand-in until the Chart view is built.
export function ChartView() {
  return (
    <section className="view-placeholder" data-view-module="ChartView">
      <h2>Chart</h2>
    </section>
  );
}
