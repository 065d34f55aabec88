// Stand-in until the Shareable view view is built.
export function ShareableView() {
  return (
    <section className="view-placeholder" data-view-module="ShareableView">
      <h2>Shareable view</h2>
    </section>
  );
}
