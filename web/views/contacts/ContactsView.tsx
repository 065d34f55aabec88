// The people on the open project: a table, a row menu and the contact form.
import { useCallback, useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import { api, errorText } from '../../ipc/ipc';
import { confirm } from '../../ui/Dialog';
import { PopupMenu } from '../../ui/Menu';
import { RecordsModal } from '../raid/RaidDialogs';
import {
  CUSTOM,
  ROLES,
  contactColour,
  contactInitials,
  emailPolicy,
  roleChoice,
  shownEmail,
  sortContacts,
  type Contact,
} from './logic';
import '../raid/raid.css';

interface MenuAt {
  contact: Contact;
  x: number;
  y: number;
}

export function ContactsView() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = bundle?.board.id ?? null;
  const [data, setData] = useState<{ board: string | null; list: Contact[] }>({
    board: null,
    list: [],
  });
  const [error, setError] = useState('');
  const [editing, setEditing] = useState<Contact | 'new' | null>(null);
  const [menu, setMenu] = useState<MenuAt | null>(null);

  const load = useCallback(async () => {
    if (!boardId) return;
    try {
      const v = await api.listContacts(boardId);
      setData({ board: boardId, list: Array.isArray(v) ? (v as Contact[]) : [] });
      setError('');
    } catch (e) {
      setData({ board: boardId, list: [] });
      setError(errorText(e));
    }
  }, [boardId]);

  useEffect(() => {
    const t = setTimeout(() => void load(), 0);
    return () => clearTimeout(t);
  }, [load]);

  useEffect(() => {
    const on = (e: Event) => {
      const d = (e as CustomEvent).detail as { board_id?: string; entity?: string } | undefined;
      if (d?.entity === 'contact' && d.board_id === boardId) void load();
    };
    window.addEventListener('velora:board-event', on);
    return () => window.removeEventListener('velora:board-event', on);
  }, [boardId, load]);

  if (!bundle || !boardId) {
    return (
      <section className="contacts-view empty-state" data-view-module="ContactsView">
        <div className="empty-state-icon">🪪</div>
        <p>Open a project to see its contacts.</p>
      </section>
    );
  }

  const policy = emailPolicy();
  const list = data.board === boardId ? data.list : null;

  const message = (c: Contact) => {
    if (policy === 'full' && c.email) {
      window.open(`mailto:${encodeURIComponent(c.email).replace('%40', '@')}`);
      return;
    }
    setError(`${c.name} has no email address yet — edit the contact to add one.`);
  };

  const remove = async (c: Contact) => {
    const ok = await confirm(`Delete “${c.name}”?`, {
      body: 'This removes the contact from this project.',
      confirmText: 'Delete contact',
      danger: true,
    });
    if (!ok) return;
    try {
      await api.deleteContact(c.id);
      await load();
    } catch (e) {
      setError(errorText(e));
    }
  };

  return (
    <section className="contacts-view" data-view-module="ContactsView">
      <header className="contacts-head raid-head ui-head ui-head-wrap">
        <h1>Contacts</h1>
        <button type="button" className="btn btn-primary" onClick={() => setEditing('new')}>
          + New contact
        </button>
      </header>
      {error ? (
        <div className="contacts-error" role="alert">
          {error}
        </div>
      ) : null}
      {list === null ? (
        <div className="ui-empty raid-empty">Loading contacts…</div>
      ) : (
        <table className="contacts-table">
          <thead>
            <tr>
              <th>Name</th>
              <th>Role</th>
              <th>Email</th>
              <th>Projects</th>
              <th aria-label="Actions" />
            </tr>
          </thead>
          <tbody>
            {list.length === 0 ? (
              <tr>
                <td colSpan={5} className="contacts-none">
                  No contacts yet. Use New contact to add the people on this project.
                </td>
              </tr>
            ) : (
              sortContacts(list).map((c) => (
                <tr
                  key={c.id}
                  onContextMenu={(e) => {
                    e.preventDefault();
                    setMenu({ contact: c, x: e.clientX, y: e.clientY });
                  }}
                >
                  <td>
                    <span className="contact-name">
                      <span
                        className="contact-avatar"
                        style={{ background: contactColour(c), color: '#fff' }}
                      >
                        {contactInitials(c.name)}
                      </span>
                      <b>{c.name}</b>
                    </span>
                  </td>
                  <td>{c.role}</td>
                  <td>{shownEmail(c.email, policy)}</td>
                  <td>
                    <span className="raid-chip">{bundle.board.name}</span>
                  </td>
                  <td className="contacts-more">
                    <button
                      type="button"
                      className="btn btn-sm"
                      title="More"
                      aria-label="More"
                      onClick={(e) => {
                        const r = e.currentTarget.getBoundingClientRect();
                        setMenu({ contact: c, x: Math.max(8, r.right - 200), y: r.bottom + 4 });
                      }}
                    >
                      ⋯
                    </button>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      )}
      {menu ? (
        <PopupMenu
          title={menu.contact.name}
          style={{ position: 'fixed', left: menu.x, top: menu.y, width: 200, zIndex: 900 }}
          onClose={() => setMenu(null)}
          entries={[
            { icon: '✉', label: 'Message', run: () => message(menu.contact) },
            { icon: '✎', label: 'Edit contact', run: () => setEditing(menu.contact) },
            { icon: '🗑', label: 'Delete', danger: true, run: () => void remove(menu.contact) },
          ]}
        />
      ) : null}
      {editing ? (
        <ContactForm
          contact={editing === 'new' ? null : editing}
          onClose={() => setEditing(null)}
          onError={setError}
          onSave={async (fields) => {
            await api.upsertContact(boardId, fields);
            setEditing(null);
            setError('');
            await load();
          }}
        />
      ) : null}
    </section>
  );
}

function ContactForm(props: {
  contact: Contact | null;
  onClose: () => void;
  onError: (text: string) => void;
  onSave: (fields: Record<string, unknown>) => Promise<void>;
}) {
  const c = props.contact;
  const start = roleChoice(c?.role);
  const [name, setName] = useState(c?.name ?? '');
  const [choice, setChoice] = useState(start.choice);
  const [custom, setCustom] = useState(start.custom);
  const [company, setCompany] = useState(c?.company ?? '');
  const [phone, setPhone] = useState(c?.phone ?? '');
  const [email, setEmail] = useState(c?.email ?? '');
  const [notes, setNotes] = useState(c?.notes ?? '');
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const n = name.trim();
    if (!n) return props.onError('A contact needs a name.');
    const fields: Record<string, unknown> = {
      name: n,
      role: (choice === CUSTOM ? custom : choice).trim(),
      company: company.trim(),
      email: email.trim(),
      phone: phone.trim(),
      notes: notes.trim(),
    };
    if (c) fields.id = c.id;
    setSaving(true);
    try {
      await props.onSave(fields);
    } catch (e) {
      props.onError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  const title = c ? 'Edit contact' : 'New contact';
  return (
    <RecordsModal title={title} label={title} onClose={props.onClose}>
      <form
        className="rec-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <label className="dlg-field">
          <span className="dlg-label">Name</span>
          <input
            autoFocus
            placeholder="Sam Taylor"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        <div className="rec-row">
          <label className="dlg-field">
            <span className="dlg-label">Job role</span>
            <select value={choice} onChange={(e) => setChoice(e.target.value)}>
              {ROLES.map((r) => (
                <option key={r} value={r}>
                  {r}
                </option>
              ))}
              <option value={CUSTOM}>Custom…</option>
            </select>
          </label>
          {choice === CUSTOM ? (
            <label className="dlg-field">
              <span className="dlg-label">Custom role</span>
              <input
                placeholder="Type any role you like"
                value={custom}
                onChange={(e) => setCustom(e.target.value)}
              />
            </label>
          ) : (
            <span />
          )}
        </div>
        <label className="dlg-field">
          <span className="dlg-label">Company</span>
          <input
            placeholder="Northwind Build Ltd"
            value={company}
            onChange={(e) => setCompany(e.target.value)}
          />
        </label>
        <div className="rec-row">
          <label className="dlg-field">
            <span className="dlg-label">Phone</span>
            <input
              placeholder="020 7946 0958"
              value={phone}
              onChange={(e) => setPhone(e.target.value)}
            />
          </label>
          <label className="dlg-field">
            <span className="dlg-label">Email</span>
            <input
              type="email"
              placeholder="sam.taylor@example.com"
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
          </label>
        </div>
        <label className="dlg-field">
          <span className="dlg-label">Notes</span>
          <textarea
            rows={3}
            placeholder="Anything useful — best times to call, escalation path…"
            value={notes}
            onChange={(e) => setNotes(e.target.value)}
          />
        </label>
        <div className="dlg-actions">
          <button type="button" className="btn" onClick={props.onClose}>
            Cancel
          </button>
          <button type="submit" className="btn btn-primary" disabled={saving}>
            {saving ? 'Saving…' : 'Save contact'}
          </button>
        </div>
      </form>
    </RecordsModal>
  );
}
