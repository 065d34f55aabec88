// Stand-in until the Account view is built.
export function AccountView() {
  return (
    <section className="view-placeholder" data-view-module="AccountView">
      <h2>Account</h2>
    </section>
  );
}
