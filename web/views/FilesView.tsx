// Stand-in until the Files view is built.
export function FilesView() {
  return (
    <section className="view-placeholder" data-view-module="FilesView">
      <h2>Files</h2>
    </section>
  );
}
