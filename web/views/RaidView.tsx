// Stand-in until the RAID log view is built.
export function RaidView() {
  return (
    <section className="view-placeholder" data-view-module="RaidView">
      <h2>RAID log</h2>
    </section>
  );
}
