// Projects & ownership: every project with its owner, searchable and filterable, with the
// export, deletion, the transfer of ownership and the check-outs with their forced release.
import { memo, useCallback, useEffect, useMemo, useState } from 'react';
import { plural } from '../../board/store/state';
import { server_request } from '../../team-server/serverRequest';
import { confirm, prompt } from '../../ui/Dialog';
import { when } from '../account/DevicesTab';
import {
  normalise_checkouts,
  normalise_projects,
  overdue,
  owner_label,
  project_index,
  shown_in,
  visibility_label,
  type AdminProject,
  type Checkout,
  type ProjectShow,
} from './contentRules';
import { download_csv, file_time } from './csvExport';
import { FIRST_ROWS, MoreRows } from './MoreRows';
import { normalise_people, role_label, type Person } from './peopleRules';
import { bring_into_view } from './bringIntoView';
import { busy_call } from './busyCall';
import type { TabProps } from './tabProps';

const yes = (b: boolean) => (b ? 'Yes' : 'No');

function export_projects(list: AdminProject[]) {
  download_csv('content-directory-projects', [
    [
      'Project',
      'Workspace',
      'Visibility',
      'Owner',
      'Owner email',
      'Owner active',
      'Items',
      'Shared members',
      'Archived',
      'Deleted',
      'Last updated',
    ],
    ...list.map((p) => [
      p.name,
      p.workspace_name,
      visibility_label(p.visibility),
      p.owner_name ?? '',
      p.owner_email ?? '',
      yes(p.owner_active),
      p.items,
      p.members,
      yes(p.archived),
      yes(p.deleted),
      file_time(p.updated_at),
    ]),
  ]);
}

const board_path = (p: AdminProject, tail: string) =>
  '/api/admin/boards/' + encodeURIComponent(p.id) + tail;

function CheckoutsPanel({
  project,
  onClose,
  setError,
  setBusy,
}: {
  project: AdminProject;
  onClose: () => void;
} & Pick<TabProps, 'setError' | 'setBusy'>) {
  const [list, setList] = useState<Checkout[] | null>(null);
  const load = useCallback(() => {
    server_request('GET', '/api/boards/' + encodeURIComponent(project.id) + '/checkouts').then(
      (raw) => setList(normalise_checkouts(raw)),
      () => setError('Could not read the check-out status of this project.'),
    );
  }, [project.id, setError]);
  useEffect(load, [load]);

  async function release(k: Checkout) {
    const reason = await prompt('Force-release the check-out held by ' + k.user + '?', '', {
      label: 'Reason (recorded in the audit trail)',
      placeholder: 'e.g. Spoke to them, laptop is lost',
      body: 'Any edits they have made offline and NOT yet uploaded will be refused when they try to return the board. Only do this if you have spoken to them, or the lease is abandoned.',
      confirmText: 'Force-release',
      danger: true,
    });
    if (reason === null || reason === undefined) return;
    if (!reason.trim()) {
      setError('Give a reason — it is written to the audit trail.');
      return;
    }
    setBusy(true);
    setError('');
    try {
      await server_request(
        'POST',
        '/api/checkouts/' + encodeURIComponent(k.id) + '/force-release',
        {
          reason: reason.trim(),
        },
      );
      load();
    } catch {
      setError('Could not release this check-out.');
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="ui-card ui-card-pad" aria-label="Check-outs" ref={bring_into_view}>
      <h3>Check-outs on “{project.name}”</h3>
      <p className="ui-dim">
        Someone with a board checked out is editing it away from the server. Nobody else can change
        it until they return it.
      </p>
      {list !== null && list.length === 0 ? (
        <p className="ui-dim">Nobody has this project checked out. It is editable as normal.</p>
      ) : (
        <table className="admin-table">
          <thead>
            <tr>
              <th>Held by</th>
              <th>Note</th>
              <th>Since</th>
              <th>Due back</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {(list ?? []).map((k) => (
              <tr key={k.id}>
                <td>{k.user}</td>
                <td>{k.note || '—'}</td>
                <td>{when(k.since)}</td>
                <td>
                  {when(k.expires_at)}
                  {overdue(k) && (
                    <>
                      {' '}
                      <span className="ui-pill warn">Overdue</span>
                    </>
                  )}
                </td>
                <td>
                  <button type="button" className="btn btn-danger" onClick={() => void release(k)}>
                    Force release
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="ui-toolbar">
        <button type="button" className="btn" onClick={onClose}>
          Close
        </button>
      </div>
    </div>
  );
}

// A project's last change as the table shows it, formatted once per project read: a new search
// redraws hundreds of rows, and formatting a time is the dearest part of one.
const updatedText = new WeakMap<AdminProject, string>();
function updated_text(p: AdminProject): string {
  let text = updatedText.get(p);
  if (text === undefined) {
    text = when(p.updated_at);
    updatedText.set(p, text);
  }
  return text;
}

interface RowActions {
  transfer: (p: AdminProject) => void;
  checkouts: (p: AdminProject) => void;
  remove: (p: AdminProject) => void;
}

// A row redraws only when its project does: a keystroke that keeps the same first rows costs
// no drawing at all.
const ProjectRow = memo(function ProjectRow({
  project: p,
  actions,
}: {
  project: AdminProject;
  actions: RowActions;
}) {
  return (
    <tr data-project={p.name}>
      <td>
        {p.icon && <span className="admin-icon">{p.icon}</span>}
        {p.name}
        {p.archived && (
          <>
            {' '}
            <span className="ui-pill">Archived</span>
          </>
        )}
        {p.deleted && (
          <>
            {' '}
            <span className="ui-pill warn">Deleted</span>
          </>
        )}
      </td>
      <td>{p.workspace_name || '—'}</td>
      <td>
        <span className="ui-pill">{visibility_label(p.visibility)}</span>
      </td>
      <td>
        {p.owner_id ? (
          <>
            {owner_label(p)}
            {!p.owner_active && (
              <>
                {' '}
                <span className="ui-pill warn">Not active</span>
              </>
            )}
          </>
        ) : (
          <span className="ui-pill warn">Owner deleted</span>
        )}
      </td>
      <td>
        {plural(p.items, 'item')}
        {p.members > 0 && ' · ' + p.members + ' shared'}
      </td>
      <td>{updated_text(p)}</td>
      <td>
        {!p.deleted && (
          <div className="admin-actions">
            <button type="button" className="btn" onClick={() => actions.transfer(p)}>
              Transfer owner
            </button>
            <button type="button" className="btn" onClick={() => actions.checkouts(p)}>
              Check-outs
            </button>
            <button type="button" className="btn btn-danger" onClick={() => actions.remove(p)}>
              Delete
            </button>
          </div>
        )}
      </td>
    </tr>
  );
});

export function ProjectsTab({ setError, setBusy }: TabProps) {
  const [projects, setProjects] = useState<AdminProject[] | null>(null);
  const [people, setPeople] = useState<Person[]>([]);
  const [search, setSearch] = useState('');
  const [show, setShow] = useState<ProjectShow>('all');
  const [done, setDone] = useState('');
  const [transferFor, setTransferFor] = useState<AdminProject | null>(null);
  const [newOwner, setNewOwner] = useState('');
  const [checkoutsFor, setCheckoutsFor] = useState<AdminProject | null>(null);
  const [showAll, setShowAll] = useState(false);

  const load = useCallback(() => {
    Promise.all([
      server_request('GET', '/api/admin/content'),
      server_request('GET', '/api/users'),
    ]).then(
      ([content, users]) => {
        setProjects(normalise_projects(content));
        setPeople(normalise_people(users).filter((p) => p.status === 'active'));
      },
      () => {
        setProjects([]);
        setError('Could not load the project directory.');
      },
    );
  }, [setError]);
  useEffect(load, [load]);

  const all = useMemo(() => projects ?? [], [projects]);
  const index = useMemo(() => project_index(all), [all]);
  const shown = useMemo(() => shown_in(index, show, search), [index, show, search]);
  const orphaned = useMemo(
    () => all.reduce((n, p) => (p.orphaned && !p.deleted ? n + 1 : n), 0),
    [all],
  );
  const drawn = showAll ? shown : shown.slice(0, FIRST_ROWS);

  const act = useCallback(
    (work: () => Promise<unknown>, fallback: string): Promise<boolean> => {
      setDone('');
      return busy_call({ setError, setBusy }, work, fallback);
    },
    [setError, setBusy],
  );

  const remove = useCallback(
    async (p: AdminProject) => {
      const shared =
        p.members > 0
          ? ', including ' + p.members + ' shared member' + (p.members === 1 ? '' : 's')
          : '';
      const sure = await confirm('Delete the project “' + p.name + '”?', {
        body:
          'It is removed for everyone who can see it' +
          shared +
          ', and any public share links are stopped. The deletion is recorded in the activity log.',
        confirmText: 'Delete project',
        danger: true,
      });
      if (!sure) return;
      if (
        await act(
          () => server_request('DELETE', board_path(p, '')),
          'Could not delete this project.',
        )
      ) {
        setDone('Deleted “' + p.name + '”.');
        load();
      }
    },
    [act, load],
  );

  const actions = useMemo<RowActions>(
    () => ({
      transfer: (p) => {
        setTransferFor(p);
        setNewOwner('');
      },
      checkouts: setCheckoutsFor,
      remove: (p) => void remove(p),
    }),
    [remove],
  );

  async function transfer() {
    const p = transferFor;
    if (!p || !newOwner) return;
    const who = people.find((x) => x.id === newOwner);
    const ok = await act(
      () => server_request('POST', board_path(p, '/transfer'), { user_id: newOwner }),
      'Could not transfer this project.',
    );
    if (!ok) return;
    setDone(p.name + ' now belongs to ' + (who?.name || who?.email || 'the new owner') + '.');
    setTransferFor(null);
    load();
  }

  return (
    <>
      {done && (
        <p className="ui-note ui-note-ok" role="status">
          {done}
        </p>
      )}
      {orphaned > 0 && (
        <p className="ui-note ui-note-warn">
          <b>{plural(orphaned, 'project')} with no active owner.</b> Nobody holds owner rights on{' '}
          {orphaned === 1 ? 'it' : 'them'}, so the permissions cannot be changed from inside the
          project. Transfer {orphaned === 1 ? 'it' : 'them'} to an active person below.
        </p>
      )}
      <p className="ui-dim">
        Workspace owners, deletion and the workspace export are under
        <b> Workspaces & permissions</b>.
      </p>
      <div className="ui-card ui-card-pad">
        <h3>Projects & ownership</h3>
        <p className="ui-dim">
          Every project in this company, including private ones. This list shows that a project
          exists and who owns it — it does <b>not</b> give you access to open it or read what is
          inside.
        </p>
        <div className="ui-toolbar admin-filters">
          <label>
            Search{' '}
            <input
              type="search"
              placeholder="Project, workspace or owner"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
          </label>
          <label>
            Show{' '}
            <select value={show} onChange={(e) => setShow(e.target.value as ProjectShow)}>
              <option value="all">Everything</option>
              <option value="orphaned">No active owner</option>
              <option value="private">Private only</option>
            </select>
          </label>
          <button type="button" className="btn" onClick={load}>
            Refresh
          </button>
          <button
            type="button"
            className="btn"
            title="Exports the projects matching the current search and filter"
            onClick={() => export_projects(shown.length > 0 ? shown : all)}
          >
            ⬇ Export CSV
          </button>
        </div>
        {projects !== null && all.length === 0 ? (
          <p className="ui-dim">No projects on this server yet.</p>
        ) : projects !== null && shown.length === 0 ? (
          <p className="ui-dim">No projects match that filter.</p>
        ) : projects === null ? (
          <p className="ui-dim">Loading projects…</p>
        ) : (
          <table className="admin-table">
            <thead>
              <tr>
                <th>Project</th>
                <th>Workspace</th>
                <th>Visibility</th>
                <th>Owner</th>
                <th>Size</th>
                <th>Updated</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {drawn.map((p, i) => (
                // Rows are keyed by place: a new search fills the rows already drawn instead
                // of building each one again.
                <ProjectRow key={i} project={p} actions={actions} />
              ))}
            </tbody>
          </table>
        )}
        <MoreRows
          drawn={drawn.length}
          total={shown.length}
          noun="projects"
          hint="Search or filter to narrow the list, or"
          onAll={() => setShowAll(true)}
        />
      </div>

      {transferFor && (
        <div
          key={'transfer-' + transferFor.id}
          className="ui-card ui-card-pad ui-form"
          aria-label="Transfer"
          ref={bring_into_view}
        >
          <h3>Transfer “{transferFor.name}”</h3>
          <p className="ui-dim">
            The new owner gains full control of this project. The current owner
            {transferFor.owner_id && transferFor.owner_active
              ? ' (' + owner_label(transferFor) + ') stays on the project as an editor.'
              : ' has no active account, so nothing is left behind for them.'}
          </p>
          <div className="ui-label">
            <label>
              New owner{' '}
              <select value={newOwner} onChange={(e) => setNewOwner(e.target.value)}>
                <option value="">Choose a person…</option>
                {people
                  .filter((p) => p.id !== transferFor.owner_id)
                  .map((p) => (
                    <option key={p.id} value={p.id}>
                      {(p.name || p.email) + ' — ' + role_label(p.role)}
                    </option>
                  ))}
              </select>
            </label>
            <span className="ui-hint">
              Only active accounts are listed. Handing a project to a suspended account would
              recreate the problem this screen exists to fix.
            </span>
          </div>
          <div className="ui-toolbar">
            <button
              type="button"
              className="btn btn-primary"
              disabled={!newOwner}
              onClick={() => void transfer()}
            >
              Transfer ownership
            </button>
            <button type="button" className="btn" onClick={() => setTransferFor(null)}>
              Cancel
            </button>
          </div>
        </div>
      )}

      {checkoutsFor && (
        <CheckoutsPanel
          key={'checkouts-' + checkoutsFor.id}
          project={checkoutsFor}
          onClose={() => setCheckoutsFor(null)}
          setError={setError}
          setBusy={setBusy}
        />
      )}
    </>
  );
}
