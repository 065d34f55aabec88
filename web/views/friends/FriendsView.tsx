// Stand-in until the Connections view is built.
export function FriendsView() {
  return (
    <section className="view-placeholder" data-view-module="FriendsView">
      <h2>Connections</h2>
    </section>
  );
}
