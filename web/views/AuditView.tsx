// Stand-in until the Activity log view is built.
export function AuditView() {
  return (
    <section className="view-placeholder" data-view-module="AuditView">
      <h2>Activity log</h2>
    </section>
  );
}
