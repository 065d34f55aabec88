// Stand-in until the Contacts view is built.
export function ContactsView() {
  return (
    <section className="view-placeholder" data-view-module="ContactsView">
      <h2>Contacts</h2>
    </section>
  );
}
