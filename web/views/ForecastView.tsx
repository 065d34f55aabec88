// Stand-in until the Forecast view is built.
export function ForecastView() {
  return (
    <section className="view-placeholder" data-view-module="ForecastView">
      <h2>Forecast</h2>
    </section>
  );
}
