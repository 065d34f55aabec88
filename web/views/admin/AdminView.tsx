// Stand-in until the Team administration view is built.
export function AdminView() {
  return (
    <section className="view-placeholder" data-view-module="AdminView">
      <h2>Team administration</h2>
    </section>
  );
}
