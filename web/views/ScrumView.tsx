// Stand-in until the Scrum board view is built.
export function ScrumView() {
  return (
    <section className="view-placeholder" data-view-module="ScrumView">
      <h2>Scrum board</h2>
    </section>
  );
}
