// Stand-in until the Forum view is built.
export function ForumView() {
  return (
    <section className="view-placeholder" data-view-module="ForumView">
      <h2>Forum</h2>
    </section>
  );
}
