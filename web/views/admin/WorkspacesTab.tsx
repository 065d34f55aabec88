// Workspaces & permissions: every workspace with its owner, the administrator's own access,
// creating, exporting, renaming, deleting, changing the owner and managing who may use one.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { plural } from '../../board/store/state';
import { server_request } from '../../team-server/serverRequest';
import { confirm, prompt } from '../../ui/Dialog';
import { Field } from '../../ui/Field';
import { RolePill } from '../teamserver/formParts';
import { owner_label, normalise_workspaces, type AdminWorkspace } from './contentRules';
import { download_csv } from './csvExport';
import { ROLES, normalise_people, role_label, type Person } from './peopleRules';
import { bring_into_view } from './bringIntoView';
import { busy_call } from './busyCall';
import type { TabProps } from './tabProps';

interface Member {
  id: string;
  name: string;
  email: string;
  role: string;
}

/** The administrator's own role in each workspace they belong to. */
function my_access(raw: unknown): Record<string, string> {
  const list = (raw as { workspaces?: unknown })?.workspaces;
  const out: Record<string, string> = {};
  if (!Array.isArray(list)) return out;
  for (const w of list) {
    if (!w || typeof w !== 'object' || w.member === false) continue;
    if (typeof w.role === 'string' && w.role) out[String(w.id)] = w.role;
  }
  return out;
}

function normalise_members(raw: unknown): Member[] {
  const list = (raw as { members?: unknown })?.members;
  if (!Array.isArray(list)) return [];
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return list.map((m) => ({
    id: String(m?.id ?? m?.user_id ?? ''),
    name: text(m?.name),
    email: text(m?.email),
    role: text(m?.role),
  }));
}

const ws_path = (w: AdminWorkspace, tail = '') =>
  '/api/workspaces/' + encodeURIComponent(w.id) + tail;

function export_workspaces(list: AdminWorkspace[], mine: Record<string, string>) {
  download_csv('workspaces', [
    [
      'Workspace',
      'Visibility',
      'Default',
      'Owner',
      'Owner email',
      'Owner active',
      'Members',
      'Projects',
      'Your access',
    ],
    ...list.map((w) => [
      w.name,
      w.visibility === 'public' ? 'Public' : 'Private',
      w.is_default ? 'Yes' : 'No',
      w.owner_name ?? '',
      w.owner_email ?? '',
      w.owner_id ? (w.owner_active ? 'Yes' : 'No') : 'No owner',
      w.members,
      w.projects,
      mine[w.id] ? role_label(mine[w.id]) : 'Not a member',
    ]),
  ]);
}

export function WorkspacesTab({ setError, setBusy }: TabProps) {
  const [list, setList] = useState<AdminWorkspace[] | null>(null);
  const [mine, setMine] = useState<Record<string, string>>({});
  const [people, setPeople] = useState<Person[]>([]);
  const [name, setName] = useState('');
  const [done, setDone] = useState('');
  const [ownerFor, setOwnerFor] = useState<AdminWorkspace | null>(null);
  const [newOwner, setNewOwner] = useState('');
  const [accessFor, setAccessFor] = useState<AdminWorkspace | null>(null);
  const [members, setMembers] = useState<Member[] | null>(null);

  const load = useCallback(() => {
    Promise.all([
      server_request('GET', '/api/workspaces'),
      server_request('GET', '/api/admin/content'),
      server_request('GET', '/api/users'),
    ]).then(
      ([ws, content, users]) => {
        setMine(my_access(ws));
        setList(normalise_workspaces(content));
        setPeople(normalise_people(users).filter((p) => p.status === 'active'));
      },
      () => setError('Could not load workspaces.'),
    );
  }, [setError]);
  useEffect(load, [load]);

  const loadMembers = useCallback(
    (w: AdminWorkspace) => {
      server_request('GET', ws_path(w, '/members')).then(
        (raw) => setMembers(normalise_members(raw)),
        () => setError('Could not load members.'),
      );
    },
    [setError],
  );

  function act(work: () => Promise<unknown>, fallback: string): Promise<boolean> {
    setDone('');
    return busy_call({ setError, setBusy }, work, fallback);
  }

  async function create(e: FormEvent) {
    e.preventDefault();
    const ok = await act(
      () => server_request('POST', '/api/workspaces', { name: name.trim() }),
      'Could not create workspace.',
    );
    if (ok) {
      setName('');
      load();
    }
  }

  async function rename(w: AdminWorkspace) {
    const next = await prompt('Rename workspace', w.name, {
      label: 'Workspace name',
      confirmText: 'Rename',
    });
    if (next === null || next === undefined) return;
    const trimmed = next.trim();
    if (!trimmed) {
      setError('Enter a workspace name.');
      return;
    }
    if (trimmed === w.name) return;
    if (
      await act(
        () => server_request('PATCH', ws_path(w), { name: trimmed }),
        'Could not rename this workspace.',
      )
    ) {
      load();
    }
  }

  async function remove(w: AdminWorkspace) {
    const sure = await confirm('Delete the workspace “' + w.name + '”?', {
      body:
        'This also deletes the ' +
        plural(w.projects, 'project') +
        ' inside it, for all ' +
        plural(w.members, 'member') +
        '. This cannot be undone. The deletion is recorded in the activity log.',
      confirmText: 'Delete workspace',
      danger: true,
    });
    if (!sure) return;
    let deleted = 0;
    const ok = await act(async () => {
      const reply = await server_request<{ deleted_boards?: unknown }>(
        'DELETE',
        '/api/admin/workspaces/' + encodeURIComponent(w.id),
      );
      deleted = typeof reply?.deleted_boards === 'number' ? reply.deleted_boards : 0;
    }, 'Could not delete this workspace.');
    if (!ok) return;
    if (accessFor?.id === w.id) {
      setAccessFor(null);
      setMembers(null);
    }
    if (ownerFor?.id === w.id) setOwnerFor(null);
    setDone('Deleted “' + w.name + '” and ' + plural(deleted, 'project') + '.');
    load();
  }

  async function makeOwner() {
    const w = ownerFor;
    if (!w || !newOwner) return;
    const p = people.find((x) => x.id === newOwner);
    const ok = await act(
      () =>
        server_request('POST', '/api/admin/workspaces/' + encodeURIComponent(w.id) + '/owner', {
          user_id: newOwner,
        }),
      'Could not change the workspace owner.',
    );
    if (!ok) return;
    setDone(w.name + ' is now owned by ' + (p?.name || p?.email || 'the new owner') + '.');
    setOwnerFor(null);
    load();
    if (accessFor) loadMembers(accessFor);
  }

  async function setAccess(m: Member, role: string) {
    const w = accessFor;
    if (!w) return;
    await act(
      () => server_request('POST', ws_path(w, '/members'), { user_id: m.id, role }),
      'Could not change access.',
    );
    loadMembers(w);
  }

  async function removeMember(m: Member) {
    const w = accessFor;
    if (!w) return;
    const sure = await confirm('Remove ' + (m.name || m.email) + ' from this workspace?', {
      body: 'They lose access to it and every board inside it. Their account and their work are untouched, and you can add them back at any time.',
      confirmText: 'Remove',
      danger: true,
    });
    if (!sure) return;
    const ok = await act(
      () => server_request('DELETE', ws_path(w, '/members/' + encodeURIComponent(m.id))),
      'Could not remove this person.',
    );
    if (ok) loadMembers(w);
  }

  function toggleAccess(w: AdminWorkspace) {
    if (accessFor?.id === w.id) {
      setAccessFor(null);
      setMembers(null);
      return;
    }
    setAccessFor(w);
    setMembers(null);
    loadMembers(w);
  }

  const shown = list ?? [];
  const may_manage = (w: AdminWorkspace) => w.visibility === 'public' || !!mine[w.id];
  return (
    <>
      {done && (
        <p className="ui-note ui-note-ok" role="status">
          {done}
        </p>
      )}
      <form className="ui-card ui-card-pad ui-form" onSubmit={create}>
        <h3>Create a workspace</h3>
        <p className="ui-dim">
          Workspaces group related boards — one per team, client or department. People only see
          workspaces they have been given access to.
        </p>
        <Field
          label="Workspace name"
          required
          placeholder="e.g. Operations"
          value={name}
          onValue={setName}
        />
        <div className="ui-toolbar">
          <button type="submit" className="btn btn-primary">
            Create workspace
          </button>
        </div>
      </form>

      <div className="ui-card ui-card-pad">
        <div className="ui-toolbar">
          <h3>All workspaces</h3>
          <button type="button" className="btn" onClick={() => export_workspaces(shown, mine)}>
            ⬇ Export CSV
          </button>
        </div>
        <p className="ui-dim">
          Every workspace in the company, private ones included. <b>Owner</b> is who actually owns
          it; <b>Your access</b> is your own membership. As an admin you can change the owner or
          delete any workspace, but you can only open, rename or manage the members of a private
          workspace if its owner has invited you.
        </p>
        {list !== null && shown.length === 0 ? (
          <p className="ui-dim">No workspaces yet.</p>
        ) : (
          <table className="admin-table">
            <thead>
              <tr>
                <th>Workspace</th>
                <th>Visibility</th>
                <th>Owner</th>
                <th>Your access</th>
                <th>Size</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {shown.map((w) => (
                <tr key={w.id} data-workspace={w.name}>
                  <td>
                    {w.icon && <span className="admin-icon">{w.icon}</span>}
                    {w.name}
                    {w.is_default && (
                      <>
                        {' '}
                        <span className="ui-pill">Default</span>
                      </>
                    )}
                  </td>
                  <td>{w.visibility === 'public' ? 'Public' : 'Private'}</td>
                  <td>
                    {w.is_default ? (
                      '—'
                    ) : w.owner_id ? (
                      <>
                        {owner_label(w)}
                        {!w.owner_active && (
                          <>
                            {' '}
                            <span className="ui-pill warn">Not active</span>
                          </>
                        )}
                      </>
                    ) : (
                      <span className="ui-pill warn">No owner</span>
                    )}
                  </td>
                  <td>
                    {mine[w.id] ? (
                      <RolePill role={mine[w.id]} />
                    ) : (
                      <span className="ui-dim">Not a member</span>
                    )}
                  </td>
                  <td>
                    {plural(w.members, 'member')} · {plural(w.projects, 'project')}
                  </td>
                  <td>
                    <div className="admin-actions">
                      {may_manage(w) && (
                        <>
                          <button type="button" className="btn" onClick={() => toggleAccess(w)}>
                            {accessFor?.id === w.id ? 'Hide access' : 'Manage access'}
                          </button>
                          <button type="button" className="btn" onClick={() => void rename(w)}>
                            Rename
                          </button>
                        </>
                      )}
                      {!w.is_default && (
                        <button
                          type="button"
                          className="btn"
                          onClick={() => {
                            setOwnerFor(w);
                            setNewOwner('');
                          }}
                        >
                          {w.owner_id ? 'Change owner' : 'Add owner'}
                        </button>
                      )}
                      {!w.is_default && (
                        <button
                          type="button"
                          className="btn btn-danger"
                          onClick={() => void remove(w)}
                        >
                          Delete
                        </button>
                      )}
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>

      {ownerFor && (
        <div
          key={'owner-' + ownerFor.id}
          className="ui-card ui-card-pad ui-form"
          aria-label="Workspace owner"
          ref={bring_into_view}
        >
          <h3>
            {ownerFor.owner_id ? 'Change the owner of' : 'Add an owner to'} “{ownerFor.name}”
          </h3>
          <p className="ui-dim">
            The new owner can invite and remove members, rename the workspace and delete it.
            {ownerFor.owner_id &&
              ownerFor.owner_active &&
              ' ' + owner_label(ownerFor) + ' stays in the workspace as an editor.'}
          </p>
          <label className="ui-label">
            New owner
            <select value={newOwner} onChange={(e) => setNewOwner(e.target.value)}>
              <option value="">Choose a person…</option>
              {people
                .filter((p) => p.id !== ownerFor.owner_id)
                .map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name ? p.name + ' (' + p.email + ')' : p.email}
                  </option>
                ))}
            </select>
          </label>
          <div className="ui-toolbar">
            <button
              type="button"
              className="btn btn-primary"
              disabled={!newOwner}
              onClick={() => void makeOwner()}
            >
              Make owner
            </button>
            <button type="button" className="btn" onClick={() => setOwnerFor(null)}>
              Cancel
            </button>
          </div>
        </div>
      )}

      {accessFor && (
        <div
          key={'access-' + accessFor.id}
          className="ui-card ui-card-pad"
          aria-label="Workspace access"
          ref={bring_into_view}
        >
          <h3>Who can use this workspace</h3>
          <p>
            <b>{accessFor.name}</b>
          </p>
          <p className="ui-dim">
            Set each person's access. Anyone set to <b>No access</b> cannot see the workspace or its
            boards at all.
          </p>
          {members !== null && members.length === 0 ? (
            <p className="ui-dim">Nobody has access yet.</p>
          ) : (
            <table className="admin-table">
              <thead>
                <tr>
                  <th>Person</th>
                  <th>Access</th>
                  <th />
                </tr>
              </thead>
              <tbody>
                {(members ?? []).map((m) => (
                  <tr key={m.id}>
                    <td>
                      {m.name || m.email}
                      <span className="ui-dim">{m.email}</span>
                    </td>
                    <td>
                      <select
                        aria-label={'Access of ' + (m.name || m.email)}
                        value={m.role}
                        onChange={(e) => void setAccess(m, e.target.value)}
                      >
                        <option value="none">No access</option>
                        {ROLES.map((r) => (
                          <option key={r} value={r}>
                            {role_label(r)}
                          </option>
                        ))}
                      </select>
                    </td>
                    <td>
                      <button
                        type="button"
                        className="btn btn-danger"
                        onClick={() => void removeMember(m)}
                      >
                        Remove
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      )}
    </>
  );
}
