// Stand-in until the Project notes view is built.
export function ProjNotesView() {
  return (
    <section className="view-placeholder" data-view-module="ProjNotesView">
      <h2>Project notes</h2>
    </section>
  );
}
