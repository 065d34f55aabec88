// Stand-in until the Board view is built.
export function KanbanView() {
  return (
    <section className="view-placeholder" data-view-module="KanbanView">
      <h2>Board</h2>
    </section>
  );
}
