// Stand-in until the Workload view is built.
export function WorkloadView() {
  return (
    <section className="view-placeholder" data-view-module="WorkloadView">
      <h2>Workload</h2>
    </section>
  );
}
