// Stand-in until the Team server view is built.
export function TeamServerView() {
  return (
    <section className="view-placeholder" data-view-module="TeamServerView">
      <h2>Team server</h2>
    </section>
  );
}
