// Stand-in until the Home view is built.
export function HomeView() {
  return (
    <section className="view-placeholder" data-view-module="HomeView">
      <h2>Home</h2>
    </section>
  );
}
