// What a team page shows while the program works on this computer alone: these pages hold the
// company's shared records, so without a team server there is nothing to list. Signed in, the
// page's own stand-in stays until the page is built.
import { useBoard } from '../../board/board';
import { Icon } from '../../ui/Icon';
import { is_signed_in } from '../../team-server/serverTransport';

export interface TeamPage {
  /** The view module and export the router names, for the page's data attributes. */
  module: string;
  exported?: string;
  title: string;
  /** What the page is for, as the sidebar's tooltip puts it. */
  purpose: string;
}

export function TeamServerNeeded({ page }: { page: TeamPage }) {
  const attrs = { 'data-view-module': page.module, 'data-view-export': page.exported };
  if (is_signed_in()) {
    return (
      <section className="view-placeholder" {...attrs}>
        <h2>{page.title}</h2>
      </section>
    );
  }
  return (
    <section className="empty-state team-needed" {...attrs}>
      <div className="empty-state-icon" aria-hidden="true">
        <Icon name="globe" size={40} />
      </div>
      <h2>{page.title} needs a team server</h2>
      <p className="empty-state-text">
        {page.purpose}. These records are shared through your company's team server, and you are
        working on this computer only, so there is nothing to show here.
      </p>
      <p className="empty-state-text">
        To connect, open <b>Team server</b> and sign in with your company account. Your projects on
        this computer stay as they are.
      </p>
      <button
        type="button"
        className="btn btn-primary"
        onClick={() => useBoard.getState().setView('teamserver')}
      >
        Open Team server
      </button>
    </section>
  );
}
