// Forum: whether the company has a forum, who may start threads, how long authors may edit,
// and the community moderators.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { forum_moderators, set_forum_moderator } from '../../team-server/forum';
import { list_people, type Person } from '../../team-server/people';
import { Field } from '../../ui/Field';
import { role_label } from './peopleRules';
import { MAX_EDIT_MINUTES, edit_minutes, moderator_rows } from './settingsRules';
import type { TabProps } from './tabProps';
import { usePolicySettings } from './usePolicySettings';

function Moderators({ forumOn, setError }: { forumOn: boolean; setError: (m: string) => void }) {
  const [people, setPeople] = useState<Person[] | null>(null);
  const [mods, setMods] = useState<string[]>([]);
  const [search, setSearch] = useState('');
  const [saving, setSaving] = useState('');
  const [line, setLine] = useState('');
  const busy = useRef(false);

  useEffect(() => {
    let live = true;
    Promise.all([list_people(), forum_moderators()]).then(
      ([p, m]) => {
        if (!live) return;
        setPeople(p);
        setMods(m);
      },
      () => live && setError('Could not load community moderators.'),
    );
    return () => {
      live = false;
    };
  }, [setError]);

  async function toggle(p: Person, allowed: boolean) {
    if (busy.current) return;
    busy.current = true;
    setSaving(p.id);
    setError('');
    try {
      await set_forum_moderator(p.id, allowed);
      setMods((now) => (allowed ? [...now, p.id] : now.filter((id) => id !== p.id)));
      setLine(
        allowed
          ? p.name + ' can now moderate the forum.'
          : p.name + ' is no longer a community moderator.',
      );
    } catch {
      setError('Could not change forum permissions.');
    } finally {
      busy.current = false;
      setSaving('');
    }
  }

  const rows = people ? moderator_rows(people, mods, search) : [];
  return (
    <div className="ui-card ui-card-pad ui-form">
      <h3>Community moderators</h3>
      <p className="ui-dim">
        Community moderators can remove threads and replies, and pin or lock threads. They get{' '}
        <b>no other access</b> — no admin screens, no settings. Use this instead of making someone a
        company administrator just to moderate a discussion.
      </p>
      {line && (
        <p className="ui-note ui-note-ok" role="status">
          {line}
        </p>
      )}
      {!forumOn && (
        <p className="ui-dim">Switch the forum on above to manage its administrators.</p>
      )}
      {people === null ? (
        <p className="ui-dim">Loading people…</p>
      ) : (
        <>
          <Field
            label="Find a person"
            type="search"
            placeholder="Search by name…"
            value={search}
            onValue={setSearch}
          />
          {rows.length === 0 ? (
            <p className="ui-dim">Nobody matches that search.</p>
          ) : (
            <ul className="admin-mods">
              {rows.map((p) => {
                const mod = mods.includes(p.id);
                return (
                  <li key={p.id}>
                    <label>
                      <input
                        type="checkbox"
                        checked={mod}
                        disabled={!forumOn || saving === p.id}
                        aria-label={p.name}
                        onChange={() => void toggle(p, !mod)}
                      />
                      <span className="admin-mod-name">{p.name}</span>
                      <span className="ui-dim">
                        {mod ? 'Community moderator' : p.role ? role_label(p.role) : 'Member'}
                      </span>
                      {mod && <span className="ui-pill ok">Can moderate</span>}
                    </label>
                  </li>
                );
              })}
            </ul>
          )}
        </>
      )}
    </div>
  );
}

export function ForumTab(props: TabProps) {
  const { setError } = props;
  const { policy, ok, save } = usePolicySettings(props, {
    load: 'Could not load forum settings.',
    save: 'Could not save forum settings.',
  });
  // What the person has typed; until then, the saved number.
  const [draft, setDraft] = useState<string | null>(null);
  const minutes = draft ?? String(policy?.forum_edit_minutes ?? 0);

  function saveMinutes(e: FormEvent) {
    e.preventDefault();
    const n = edit_minutes(minutes);
    if (n === null) {
      setError('Enter 0 for no limit, or up to 1440 minutes (24 hours).');
      return;
    }
    setDraft(String(n));
    void save(
      { forum_edit_minutes: n },
      n === 0
        ? 'Authors may edit their own posts at any time.'
        : 'Authors may edit for ' + n + ' minutes after posting.',
    );
  }

  if (!policy) return <p className="ui-dim">Loading forum settings…</p>;
  const on = policy.forum_enabled !== false;
  const who = policy.forum_who_can_post === 'admins' ? 'admins' : 'everyone';
  return (
    <>
      {ok && (
        <p className="ui-note ui-note-ok" role="status">
          {ok}
        </p>
      )}
      <div className="ui-card ui-card-pad">
        <h3>Team forum</h3>
        <p className="ui-dim">
          Threaded discussion that lives outside any single project, so it survives the project
          closing. Useful for questions, decisions and anything worth finding six months later.
        </p>
        <label className="admin-radio">
          <input
            type="checkbox"
            checked={on}
            onChange={(e) =>
              void save(
                { forum_enabled: e.target.checked },
                e.target.checked ? 'The forum is open to everyone.' : 'The forum is switched off.',
              )
            }
          />
          <span>
            <b>Enable the forum for this company</b>
            <span className="ui-hint">
              {' '}
              When off, the Forum disappears from the sidebar and the server refuses every forum
              request. Existing threads are kept, not deleted, so switching it back on restores the
              history.
            </span>
          </span>
        </label>
        <div className="ui-label">
          <label>
            Who can start a thread{' '}
            <select
              value={who}
              disabled={!on}
              onChange={(e) =>
                void save(
                  { forum_who_can_post: e.target.value },
                  e.target.value === 'admins'
                    ? 'Only admins and the owner can start threads. Everyone can still read and reply.'
                    : 'Every member can start a thread.',
                )
              }
            >
              <option value="everyone">Everyone — any member can start a thread</option>
              <option value="admins">Admins only — an announcement board</option>
            </select>
          </label>
          <span className="ui-hint">
            Either way, everyone can read the forum and reply to existing threads. This only
            controls who may begin a new one.
          </span>
        </div>
      </div>
      <form className="ui-card ui-card-pad ui-form" noValidate onSubmit={saveMinutes}>
        <h3>Editing your own posts</h3>
        <p className="ui-dim">
          How long an author may still correct a thread or reply after posting it. Only the author
          can edit — an administrator may remove a post but never rewrite somebody else's words.
        </p>
        <Field
          label="Allow edits for (minutes)"
          type="number"
          min={0}
          max={MAX_EDIT_MINUTES}
          step={1}
          disabled={!on}
          value={minutes}
          onValue={setDraft}
          hint="0 means no limit. Set a window if posts are treated as a record and should stop changing once other people have read them."
        />
        <div className="ui-toolbar">
          <button type="submit" className="btn btn-primary" disabled={!on}>
            Save
          </button>
        </div>
      </form>
      <Moderators forumOn={on} setError={setError} />
    </>
  );
}
