// "Sharing and permissions": who can find a project, who is on it with which role, and adding
// people from the company directory. One host shows it for the project each
// `velora:open-project-permissions` names.
import { useCallback, useEffect, useState } from 'react';
import { directory_list } from '../../team-server/presence';
import {
  type ProjectMember,
  type ProjectVisibility,
  members_changed,
  project_members,
  remove_project_member,
  role_label,
  set_project_member,
  set_project_visibility,
} from '../../team-server/projectMembers';
import { server_request } from '../../team-server/serverRequest';
import { confirm } from '../../ui/Dialog';
import { DialogFrame } from '../../ui/DialogFrame';
import {
  ROLE_CHOICES,
  VISIBILITIES,
  as_visibility,
  member_initials,
  removal_body,
  role_editable,
} from './logic';
import './sharing.css';

export interface PermissionsTarget {
  boardId: string;
  boardName: string;
  icon: string;
  visibility: string;
}

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export function PermissionsDialog({
  target,
  onClose,
}: {
  target: PermissionsTarget;
  onClose: () => void;
}) {
  const { boardId } = target;
  const [members, setMembers] = useState<ProjectMember[] | null>(null);
  const [yourRole, setYourRole] = useState('');
  const [canManage, setCanManage] = useState(false);
  const [visibility, setVisibility] = useState<ProjectVisibility>(() =>
    as_visibility(target.visibility),
  );
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [ok, setOk] = useState('');
  const [loads, setLoads] = useState(0);
  const [picking, setPicking] = useState(false);

  useEffect(() => {
    let live = true;
    project_members(boardId).then(
      (r) => {
        if (!live) return;
        setMembers(r.members);
        setYourRole(r.your_role);
        setCanManage(r.can_manage);
      },
      () => live && setError('Could not load the people on this project.'),
    );
    return () => {
      live = false;
    };
  }, [boardId, loads]);

  const run = async (work: () => Promise<string>, fallback: string, always = false) => {
    setBusy(true);
    setError('');
    setOk('');
    try {
      setOk(await work());
      setLoads((n) => n + 1);
      members_changed(boardId);
    } catch (e) {
      setError(message(e, fallback));
      if (always) {
        setLoads((n) => n + 1);
        members_changed(boardId);
      }
    } finally {
      setBusy(false);
    }
  };

  const choose = (v: ProjectVisibility) => {
    if (v === visibility || busy) return;
    const old = visibility;
    setVisibility(v);
    setBusy(true);
    setError('');
    setOk('');
    set_project_visibility(boardId, v)
      .then(
        () => setOk(VISIBILITIES.find((x) => x.id === v)!.done),
        (e: unknown) => {
          setVisibility(old);
          setError(message(e, 'Could not change who can find this project.'));
        },
      )
      .finally(() => setBusy(false));
  };

  const changeRole = async (m: ProjectMember, role: string) => {
    if (role === 'owner') {
      const sure = await confirm('Make ' + m.name + ' an owner?', {
        body: 'You keep your own access, but you will no longer be the only person who can change ownership or delete this project.',
        confirmText: 'Make owner',
      });
      if (!sure) return;
    }
    await run(
      async () => {
        await set_project_member(boardId, m.user_id, role);
        return '';
      },
      'Could not change that role.',
      true,
    );
  };

  const remove = async (m: ProjectMember) => {
    const sure = await confirm('Remove ' + m.name + ' from this project?', {
      body: removal_body(m, visibility),
      confirmText: 'Remove',
      danger: true,
    });
    if (!sure) return;
    await run(async () => {
      await remove_project_member(boardId, m.user_id);
      return '';
    }, 'Could not remove that person.');
  };

  return (
    <DialogFrame
      label="Sharing and permissions"
      className="share-dlg"
      onClose={onClose}
      title={
        <>
          <span aria-hidden="true">{target.icon || '📋'}</span> {target.boardName}
          <span className="ui-dim share-sub">Sharing and permissions</span>
        </>
      }
    >
      {members === null && !error ? (
        <p className="ui-dim">Loading…</p>
      ) : (
        <>
          {!canManage && members !== null && (
            <p className="ui-note">
              {'You have ' +
                role_label(yourRole || 'viewer').toLowerCase() +
                ' access to this project, so you can see who else is on it but not change anything. Ask an owner to make changes.'}
            </p>
          )}
          <h3>Who can find this project</h3>
          <div className="share-cards">
            {VISIBILITIES.map((v) => (
              <button
                key={v.id}
                type="button"
                className={'ui-card share-card' + (visibility === v.id ? ' on' : '')}
                aria-pressed={visibility === v.id}
                disabled={!canManage || busy}
                onClick={() => choose(v.id)}
              >
                <span aria-hidden="true">{v.icon}</span> <b>{v.label}</b>
                <span className="ui-dim">{v.blurb}</span>
              </button>
            ))}
          </div>
          <p className="ui-hint">
            This controls who can <em>find</em> the project. What someone can do once they open it
            is set by their role below.
          </p>
          <h3>People with access</h3>
          {members && members.length === 0 ? (
            <p className="ui-dim">
              Nobody has been added directly. Access comes from the visibility setting above.
            </p>
          ) : (
            <ul className="ui-list share-people">
              {(members ?? []).map((m) => (
                <li key={m.user_id} className="share-person" data-member={m.user_id}>
                  <span className="share-initials">{member_initials(m.name)}</span>
                  <span className="share-name">{m.name}</span>
                  {m.role === 'owner' && <span className="ui-pill">OWNER</span>}
                  {canManage && role_editable(m, members ?? []) ? (
                    <>
                      <select
                        className="ui-field"
                        aria-label={'Role of ' + m.name}
                        value={m.role}
                        disabled={busy}
                        onChange={(e) => void changeRole(m, e.target.value)}
                      >
                        {ROLE_CHOICES.map((r) => (
                          <option key={r} value={r}>
                            {role_label(r)}
                          </option>
                        ))}
                        {!(ROLE_CHOICES as readonly string[]).includes(m.role) && (
                          <option value={m.role}>{m.role}</option>
                        )}
                      </select>
                      <button
                        type="button"
                        className="btn"
                        title={'Remove ' + m.name}
                        aria-label={'Remove ' + m.name}
                        disabled={busy}
                        onClick={() => void remove(m)}
                      >
                        ✕
                      </button>
                    </>
                  ) : (
                    <span className="share-role">{role_label(m.role)}</span>
                  )}
                </li>
              ))}
            </ul>
          )}
          {canManage &&
            (picking ? (
              <AddPeople
                members={members ?? []}
                busy={busy}
                onCancel={() => setPicking(false)}
                onAdd={(id, name) =>
                  void run(async () => {
                    await set_project_member(boardId, id, 'editor');
                    setPicking(false);
                    return name + ' can now edit this project.';
                  }, 'Could not add that person.')
                }
              />
            ) : (
              <button type="button" className="btn" onClick={() => setPicking(true)}>
                + Add people
              </button>
            ))}
          {ok && (
            <p className="ui-note ui-note-ok" role="status">
              {ok}
            </p>
          )}
        </>
      )}
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
    </DialogFrame>
  );
}

function AddPeople({
  members,
  busy,
  onAdd,
  onCancel,
}: {
  members: readonly ProjectMember[];
  busy: boolean;
  onAdd: (id: string, name: string) => void;
  onCancel: () => void;
}) {
  const [people, setPeople] = useState<{ id: string; name: string }[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [search, setSearch] = useState('');
  const [adding, setAdding] = useState('');
  useEffect(() => {
    let live = true;
    server_request('GET', '/api/chat/directory').then(
      (r) =>
        live &&
        setPeople(
          directory_list(r).map((raw) => {
            const p = (raw ?? {}) as Record<string, unknown>;
            return { id: String(p.id ?? ''), name: String(p.name ?? '') };
          }),
        ),
      () => {
        if (!live) return;
        setFailed(true);
        setPeople([]);
      },
    );
    return () => {
      live = false;
    };
  }, []);
  const inside = new Set(members.map((m) => m.user_id));
  const outside = (people ?? []).filter((p) => p.id && !inside.has(p.id));
  const q = search.trim().toLowerCase();
  const shown = outside.filter((p) => p.name.toLowerCase().includes(q)).slice(0, 40);
  return (
    <div className="share-add">
      <input
        className="ui-field"
        type="search"
        placeholder="Search people by name"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      {failed && <p className="ui-note ui-note-error">Could not load the people directory.</p>}
      {people === null ? (
        <p className="ui-dim">Loading people…</p>
      ) : shown.length === 0 ? (
        <p className="ui-dim">
          {outside.length === 0
            ? 'Everyone available is already on this project.'
            : 'Nobody matches that.'}
        </p>
      ) : (
        <ul className="ui-list share-people">
          {shown.map((p) => (
            <li key={p.id} className="share-person">
              <span className="share-initials">{member_initials(p.name)}</span>
              <span className="share-name">{p.name}</span>
              <button
                type="button"
                className="btn"
                disabled={busy}
                onClick={() => {
                  setAdding(p.id);
                  onAdd(p.id, p.name);
                }}
              >
                {busy && adding === p.id ? 'Adding…' : 'Add as editor'}
              </button>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="btn" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}

export function PermissionsDialogHost() {
  const [target, setTarget] = useState<PermissionsTarget | null>(null);
  useEffect(() => {
    const onOpen = (e: Event) => {
      const d = (e as CustomEvent<Partial<PermissionsTarget>>).detail;
      if (!d?.boardId) return;
      setTarget({
        boardId: String(d.boardId),
        boardName: String(d.boardName ?? ''),
        icon: String(d.icon ?? ''),
        visibility: String(d.visibility ?? ''),
      });
    };
    window.addEventListener('velora:open-project-permissions', onOpen);
    return () => window.removeEventListener('velora:open-project-permissions', onOpen);
  }, []);
  const close = useCallback(() => setTarget(null), []);
  if (!target) return null;
  return <PermissionsDialog key={target.boardId} target={target} onClose={close} />;
}
