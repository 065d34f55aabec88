// Stand-in until the Chat view is built.
export function ChatView() {
  return (
    <section className="view-placeholder" data-view-module="ChatView">
      <h2>Chat</h2>
    </section>
  );
}
