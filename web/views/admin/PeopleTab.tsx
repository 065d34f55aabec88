// People: the sign-in report, adding a person, approvals, the people table with its actions
// and the banned addresses.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import { PASSWORD_TOO_SHORT, too_short } from '../../team-server/passwordRule';
import { server_request } from '../../team-server/serverRequest';
import { confirm, notice, prompt } from '../../ui/Dialog';
import { Field } from '../../ui/Field';
import { when } from '../account/DevicesTab';
import { RolePill, message_of } from '../teamserver/formParts';
import { download_csv, file_time } from './csvExport';
import { FIRST_ROWS, MoreRows } from './MoreRows';
import {
  active_owner_count,
  can_remove,
  normalise_people,
  role_label,
  roles_offered,
  row_editable,
  status_label,
  suspend_question,
  type Person,
} from './peopleRules';
import type { TabProps } from './tabProps';

interface Banned {
  email: string;
  reason: string;
}

function normalise_banned(raw: unknown): Banned[] {
  const obj = raw as { banned?: unknown; emails?: unknown } | null;
  const list = Array.isArray(raw) ? raw : (obj?.banned ?? obj?.emails);
  if (!Array.isArray(list)) return [];
  return list.map((e) =>
    typeof e === 'string'
      ? { email: e, reason: '' }
      : { email: String(e?.email ?? ''), reason: String(e?.reason ?? '') },
  );
}

const ROLE_HINT =
  'Viewers read, commenters also comment, editors change work, admins manage the team, owners also manage admins.';

function RoleChoice({
  value,
  roles,
  onChange,
  label,
}: {
  value: string;
  roles: string[];
  onChange: (role: string) => void;
  label: string;
}) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
      {roles.map((r) => (
        <option key={r} value={r}>
          {role_label(r)}
        </option>
      ))}
    </select>
  );
}

async function export_report(): Promise<void> {
  const raw = await server_request<{ users?: Record<string, unknown>[] }>(
    'GET',
    '/api/admin/users/report',
  );
  const rows = (raw?.users ?? []).map((u) => [
    u.name as string,
    u.email as string,
    (u.job_title as string) ?? '',
    role_label(String(u.role ?? '')),
    u.status as string,
    file_time(u.created_at as number),
    u.last_login_at ? file_time(u.last_login_at as number) : 'Never',
    file_time(u.last_failed_login_at as number),
    u.logins_30d as number,
    u.failed_logins_30d as number,
    u.workspaces as number,
    u.projects_owned as number,
  ]);
  download_csv('people-sign-in-report', [
    [
      'Name',
      'Email',
      'Job title',
      'Role',
      'Status',
      'Created',
      'Last logged in',
      'Last failed sign-in',
      'Sign-ins (30 days)',
      'Failed sign-ins (30 days)',
      'Workspaces',
      'Projects owned',
    ],
    ...rows,
  ]);
}

export function PeopleTab({ me, setError, setBusy }: TabProps) {
  const [people, setPeople] = useState<Person[] | null>(null);
  const [banned, setBanned] = useState<Banned[]>([]);
  const [adding, setAdding] = useState(false);
  const [form, setForm] = useState({ name: '', email: '', password: '', role: 'editor' });
  const [approveAs, setApproveAs] = useState<Record<string, string>>({});
  const [showAll, setShowAll] = useState(false);
  const roles = roles_offered(me);

  const load = useCallback(() => {
    server_request('GET', '/api/users').then(
      (raw) => setPeople(normalise_people(raw)),
      () => setError('Could not load people.'),
    );
  }, [setError]);
  const loadBanned = useCallback(() => {
    server_request('GET', '/api/admin/banned-emails').then(
      (raw) => setBanned(normalise_banned(raw)),
      () => undefined,
    );
  }, []);
  useEffect(() => {
    load();
    loadBanned();
  }, [load, loadBanned]);

  async function act(work: () => Promise<unknown>, fallback: string | null, after = load) {
    setBusy(true);
    setError('');
    try {
      await work();
      after();
      return true;
    } catch (err) {
      setError(fallback === null ? message_of(err, 'That did not work.') : fallback);
      return false;
    } finally {
      setBusy(false);
    }
  }

  async function add(e: FormEvent) {
    e.preventDefault();
    if (too_short(form.password)) {
      setError(PASSWORD_TOO_SHORT);
      return;
    }
    const ok = await act(
      () => server_request('POST', '/api/users', form),
      'Could not add this person.',
    );
    if (ok) {
      setForm({ name: '', email: '', password: '', role: 'editor' });
      setAdding(false);
    }
  }

  async function resetPassword(p: Person) {
    const password = await prompt('New password for ' + (p.name || p.email), '', {
      body: 'At least 12 characters. Tell it to them directly; they can change it in Account.',
      label: 'New password',
      secret: true,
      confirmText: 'Set password',
    });
    if (password === null || password === undefined) return;
    if (too_short(password)) {
      setError(PASSWORD_TOO_SHORT);
      return;
    }
    const ok = await act(
      () =>
        server_request('POST', `/api/users/${encodeURIComponent(p.id)}/reset-password`, {
          new_password: password,
        }),
      'Could not reset the password.',
    );
    if (ok) {
      void notice('Password changed', {
        body: 'Their other sessions were signed out.',
        tone: 'ok',
      });
    }
  }

  async function remove(p: Person) {
    const sure = await confirm('Remove ' + (p.name || 'this person') + ' from the server?', {
      body: 'They are signed out everywhere and cannot sign in again. Their name becomes “Removed user” and their profile details are deleted. Their old posts stay, shown as “Removed user”; moderators can still delete them.',
      confirmText: 'Remove',
      danger: true,
    });
    if (!sure) return;
    const ban = await confirm('Also ban their email address?', {
      body: 'Choose Ban to stop this email address signing up again. You can lift a ban later from the Banned emails list.',
      confirmText: 'Ban email',
      danger: true,
    });
    await act(
      () =>
        server_request('POST', `/api/admin/users/${encodeURIComponent(p.id)}/remove`, {
          ban_email: !!ban,
          reason: null,
        }),
      null,
      () => {
        load();
        loadBanned();
      },
    );
  }

  async function lift(b: Banned) {
    const sure = await confirm('Lift the ban on ' + b.email + '?', {
      body: 'They will be able to sign up again.',
      confirmText: 'Lift ban',
    });
    if (!sure) return;
    await act(
      () => server_request('DELETE', '/api/admin/banned-emails/' + encodeURIComponent(b.email)),
      null,
      loadBanned,
    );
  }

  async function reject(p: Person) {
    const sure = await confirm('Reject the sign-up from ' + p.email + '?', {
      body: 'They will not be able to sign in.',
      confirmText: 'Reject',
      danger: true,
    });
    if (!sure) return;
    await act(
      () => server_request('POST', `/api/users/${encodeURIComponent(p.id)}/reject`, {}),
      'Could not reject this sign-up.',
    );
  }

  const list = people ?? [];
  const pending = list.filter((p) => p.status === 'pending');
  const owners = active_owner_count(list);
  const drawn = showAll ? list : list.slice(0, FIRST_ROWS);
  const patch = (p: Person, body: object, fallback: string | null) =>
    act(() => server_request('PATCH', `/api/users/${encodeURIComponent(p.id)}`, body), fallback);

  const suspend = async (p: Person) => {
    const ask = suspend_question(p);
    if (!(await confirm(ask.title, { body: ask.body, confirmText: 'Suspend', danger: true })))
      return;
    await patch(p, { status: 'suspended' }, null);
  };

  return (
    <>
      <div className="ui-card ui-card-pad">
        <div className="ui-toolbar">
          <button
            type="button"
            className="btn"
            onClick={() =>
              void export_report().catch(() => setError('Could not export the people report.'))
            }
          >
            ⬇ Export sign-in report (CSV)
          </button>
          <button type="button" className="btn" onClick={() => setAdding(!adding)}>
            {adding ? 'Cancel' : 'Add person'}
          </button>
        </div>
        {adding && (
          <form className="ui-form" onSubmit={add}>
            <h3>Add a person</h3>
            <p className="ui-dim">
              They sign in with this email and password, and are asked to choose a password of their
              own at their first sign-in.
            </p>
            <Field
              label="Full name"
              required
              value={form.name}
              onValue={(name) => setForm({ ...form, name })}
            />
            <Field
              label="Email"
              type="email"
              required
              value={form.email}
              onValue={(email) => setForm({ ...form, email })}
            />
            <Field
              label="Temporary password"
              type="password"
              autoComplete="new-password"
              required
              hint="At least 12 characters."
              value={form.password}
              onValue={(password) => setForm({ ...form, password })}
            />
            <div className="ui-label">
              <label>
                Role{' '}
                <RoleChoice
                  label="Role"
                  value={form.role}
                  roles={roles}
                  onChange={(role) => setForm({ ...form, role })}
                />
              </label>
              <span className="ui-hint">{ROLE_HINT}</span>
            </div>
            <div className="ui-toolbar">
              <button type="submit" className="btn btn-primary">
                Add person
              </button>
              <button type="button" className="btn" onClick={() => setAdding(false)}>
                Cancel
              </button>
            </div>
          </form>
        )}
      </div>

      {pending.length > 0 && (
        <div className="ui-card ui-card-pad">
          <h3>Waiting for approval</h3>
          <p className="ui-dim">
            {pending.length === 1 ? 'One person has' : pending.length + ' people have'} signed up
            and cannot sign in until you let them in.
          </p>
          <table className="admin-table">
            <thead>
              <tr>
                <th>Name</th>
                <th>Signed up</th>
                <th>Approve as</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {pending.map((p) => (
                <tr key={p.id}>
                  <td>
                    {p.name || '—'}
                    <span className="ui-dim">{p.email}</span>
                  </td>
                  <td>{when(p.created_at)}</td>
                  <td>
                    <RoleChoice
                      label="Approve as"
                      value={approveAs[p.id] ?? 'editor'}
                      roles={roles}
                      onChange={(role) => setApproveAs({ ...approveAs, [p.id]: role })}
                    />
                  </td>
                  <td>
                    <div className="admin-actions">
                      <button
                        type="button"
                        className="btn btn-primary"
                        onClick={() =>
                          void act(
                            () =>
                              server_request(
                                'POST',
                                `/api/users/${encodeURIComponent(p.id)}/approve`,
                                {
                                  role: approveAs[p.id] ?? 'editor',
                                },
                              ),
                            'Could not approve this person.',
                          )
                        }
                      >
                        Approve
                      </button>
                      <button
                        type="button"
                        className="btn btn-danger"
                        onClick={() => void reject(p)}
                      >
                        Reject
                      </button>
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}

      <div className="ui-card ui-card-pad">
        <h3>People</h3>
        {people !== null && list.length === 0 ? (
          <p className="ui-dim">Nobody has been added yet.</p>
        ) : (
          <table className="admin-table">
            <thead>
              <tr>
                <th>Name</th>
                <th>Role</th>
                <th>Status</th>
                <th>Last seen</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {drawn.map((p) => {
                const editable = row_editable(p, me, owners);
                return (
                  <tr key={p.id} data-person={p.email}>
                    <td>
                      {p.name || '—'}
                      {p.id === me.id && (
                        <>
                          {' '}
                          <span className="ui-pill ok">You</span>
                        </>
                      )}
                      <span className="ui-dim">{p.email}</span>
                    </td>
                    <td>
                      {editable ? (
                        <RoleChoice
                          label={'Role of ' + (p.name || p.email)}
                          value={p.role}
                          roles={roles}
                          onChange={(role) => void patch(p, { role }, 'Change refused.')}
                        />
                      ) : (
                        <RolePill role={p.role} />
                      )}
                    </td>
                    <td>{status_label(p.status)}</td>
                    <td>{when(p.last_seen_at)}</td>
                    <td>
                      <div className="admin-actions">
                        <button
                          type="button"
                          className="btn"
                          title="Download everything this person owns, as JSON"
                          onClick={() =>
                            void export_person(p).catch((err) =>
                              setError(message_of(err, 'Export failed.')),
                            )
                          }
                        >
                          Export
                        </button>
                        {editable && p.status !== 'pending' && (
                          <button
                            type="button"
                            className="btn"
                            title="Set a new password and sign out their other sessions"
                            onClick={() => void resetPassword(p)}
                          >
                            Reset password
                          </button>
                        )}
                        {can_remove(p, me, owners) && (
                          <button
                            type="button"
                            className="btn btn-danger"
                            title="Remove this person from the server"
                            onClick={() => void remove(p)}
                          >
                            Remove…
                          </button>
                        )}
                        {editable && p.status === 'active' && (
                          <button type="button" className="btn" onClick={() => void suspend(p)}>
                            Suspend
                          </button>
                        )}
                        {editable && p.status !== 'active' && p.status !== 'removed' && (
                          <button
                            type="button"
                            className="btn"
                            onClick={() => void patch(p, { status: 'active' }, null)}
                          >
                            Reactivate
                          </button>
                        )}
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        <MoreRows
          drawn={drawn.length}
          total={list.length}
          noun="people"
          hint="The export above holds everyone, or"
          onAll={() => setShowAll(true)}
        />
      </div>

      {banned.length > 0 && (
        <div className="ui-card ui-card-pad">
          <h3>Banned emails ({banned.length})</h3>
          <table className="admin-table">
            <thead>
              <tr>
                <th>Email</th>
                <th>Reason</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {banned.map((b) => (
                <tr key={b.email}>
                  <td>{b.email}</td>
                  <td>{b.reason || '—'}</td>
                  <td>
                    <button type="button" className="btn" onClick={() => void lift(b)}>
                      Lift ban
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </>
  );
}

/** The person's data as a JSON download, named after them. */
async function export_person(p: Person): Promise<void> {
  const body = await server_request('GET', `/api/admin/users/${encodeURIComponent(p.id)}/export`);
  const base = (p.name || p.email).replace(/[^A-Za-z0-9._-]+/g, '-') || 'user';
  const blob = new Blob([JSON.stringify(body, null, 2)], { type: 'application/json' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = base + '-export.json';
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
