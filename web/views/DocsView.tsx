// Stand-in until the Docs view is built.
export function DocsView() {
  return (
    <section className="view-placeholder" data-view-module="DocsView">
      <h2>Docs</h2>
    </section>
  );
}
