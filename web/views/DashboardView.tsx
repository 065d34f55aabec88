// Stand-in until the Dashboard view is built.
export function DashboardView() {
  return (
    <section className="view-placeholder" data-view-module="DashboardView">
      <h2>Dashboard</h2>
    </section>
  );
}
