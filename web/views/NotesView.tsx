// Stand-in until the Notes view is built.
export function NotesView() {
  return (
    <section className="view-placeholder" data-view-module="NotesView">
      <h2>Notes</h2>
    </section>
  );
}
