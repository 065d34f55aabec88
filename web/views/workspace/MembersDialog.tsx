// "Members & invite": a workspace's members, their roles, and inviting people; one host shows
// it for the workspace named by `velora:ws-members`.
import { useCallback, useEffect, useState } from 'react';
import { type Person, list_people } from '../../team-server/people';
import {
  type WorkspaceMember,
  remove_workspace_member,
  set_workspace_member,
  workspace_members,
} from '../../team-server/workspaces';
import { DialogFrame } from '../../ui/DialogFrame';
import { ROLE_LABELS, invite_candidates, plural, role_options } from './logic';
import { PersonTile } from './PersonTile';

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : fallback;
}

export function MembersDialog({
  id,
  name,
  onClose,
}: {
  id: string;
  name: string;
  onClose: () => void;
}) {
  const [members, setMembers] = useState<WorkspaceMember[] | null>(null);
  const [canManage, setCanManage] = useState(false);
  const [people, setPeople] = useState<Person[]>([]);
  const [search, setSearch] = useState('');
  const [inviteRole, setInviteRole] = useState('editor');
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState('');
  const [loads, setLoads] = useState(0);

  useEffect(() => {
    let live = true;
    workspace_members(id).then(
      (r) => {
        if (!live) return;
        setMembers(r.members);
        setCanManage(r.can_manage);
      },
      (e: unknown) => live && setError(message(e, 'Could not load the members.')),
    );
    return () => {
      live = false;
    };
  }, [id, loads]);

  useEffect(() => {
    let live = true;
    list_people().then(
      (list) => live && setPeople(list),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [id]);

  const change = useCallback(
    async (key: string, run: () => Promise<void>) => {
      setBusy(key);
      setError('');
      try {
        await run();
        setLoads((n) => n + 1);
        window.dispatchEvent(new CustomEvent('velora:ws-changed', { detail: { id } }));
      } catch (e) {
        setError(message(e, 'That did not work.'));
      } finally {
        setBusy(null);
      }
    },
    [id],
  );

  const candidates = members ? invite_candidates(people, members, search) : [];
  const connected = new Set(people.filter((p) => p.connection === 'connected').map((p) => p.id));

  return (
    <DialogFrame
      label="Members & invite"
      className="ws-members"
      onClose={onClose}
      title={
        <>
          Members &amp; invite
          <span className="ui-dim ws-members-sub">{name}</span>
        </>
      }
    >
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          {error}
        </p>
      )}
      {members === null ? (
        !error && <p className="ui-dim">Loading…</p>
      ) : (
        <>
          {canManage ? (
            <section className="ws-invite">
              <h3>Invite people</h3>
              <div className="ui-toolbar">
                <input
                  className="ui-field ws-search"
                  type="search"
                  placeholder="Search people by name"
                  value={search}
                  onChange={(e) => setSearch(e.target.value)}
                />
                <select
                  className="ui-field"
                  aria-label="Role for new members"
                  value={inviteRole}
                  onChange={(e) => setInviteRole(e.target.value)}
                >
                  <option value="viewer">Can view</option>
                  <option value="editor">Can edit</option>
                </select>
              </div>
              {candidates.length === 0 ? (
                <p className="ui-dim">
                  {search.trim() ? 'Nobody matches that.' : 'Everyone is already a member.'}
                </p>
              ) : (
                <ul className="ui-list ws-people">
                  {candidates.map((p) => (
                    <li key={p.id} className="ws-person">
                      <PersonTile id={p.id} name={p.name} />
                      <span className="ws-person-name">{p.name}</span>
                      {connected.has(p.id) && <span className="ui-pill">connection</span>}
                      <button
                        type="button"
                        className="btn"
                        disabled={busy !== null}
                        onClick={() =>
                          void change('add:' + p.id, () =>
                            set_workspace_member(id, p.id, inviteRole),
                          )
                        }
                      >
                        {busy === 'add:' + p.id ? '…' : '+ Add'}
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </section>
          ) : (
            <p className="ui-note">
              Only the workspace owner or a company admin can invite people.
            </p>
          )}
          <h3>{plural(members.length, 'member')}</h3>
          <ul className="ui-list ws-people">
            {members.map((m) => (
              <li key={m.id} className="ws-person" data-member={m.id}>
                <PersonTile id={m.id} name={m.name} />
                <span className="ws-person-name">{m.name}</span>
                {canManage ? (
                  <>
                    <select
                      className="ui-field"
                      aria-label={'Role of ' + m.name}
                      value={m.role}
                      disabled={busy !== null}
                      onChange={(e) =>
                        void change('role:' + m.id, () =>
                          set_workspace_member(id, m.id, e.target.value),
                        )
                      }
                    >
                      {role_options(m.role).map((o) => (
                        <option key={o.value} value={o.value}>
                          {o.label}
                        </option>
                      ))}
                    </select>
                    <button
                      type="button"
                      className="btn"
                      title={'Remove ' + m.name}
                      aria-label={'Remove ' + m.name}
                      disabled={busy !== null}
                      onClick={() =>
                        void change('rm:' + m.id, () => remove_workspace_member(id, m.id))
                      }
                    >
                      ✕
                    </button>
                  </>
                ) : (
                  <span className="ui-pill">{ROLE_LABELS[m.role] ?? m.role}</span>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
    </DialogFrame>
  );
}

/** Shows the members dialog for the workspace each `velora:ws-members` names. */
export function MembersDialogHost() {
  const [open, setOpen] = useState<{ id: string; name: string } | null>(null);
  useEffect(() => {
    const onOpen = (e: Event) => {
      const d = (e as CustomEvent<{ id?: string; name?: string }>).detail;
      if (d?.id) setOpen({ id: String(d.id), name: String(d.name ?? '') });
    };
    window.addEventListener('velora:ws-members', onOpen);
    return () => window.removeEventListener('velora:ws-members', onOpen);
  }, []);
  const close = useCallback(() => setOpen(null), []);
  if (!open) return null;
  return <MembersDialog key={open.id} id={open.id} name={open.name} onClose={close} />;
}
