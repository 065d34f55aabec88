// Stand-in until the Automations view is built.
export function AutomationsView() {
  return (
    <section className="view-placeholder" data-view-module="AutomationsView">
      <h2>Automations</h2>
    </section>
  );
}
