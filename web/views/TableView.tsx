// Stand-in until the Table view is built.
export function TableView() {
  return (
    <section className="view-placeholder" data-view-module="TableView">
      <h2>Table</h2>
    </section>
  );
}
