// Chat: whether the company has chat and direct messages, and how long messages are kept.
import { useState, type FormEvent } from 'react';
import { Field } from '../../ui/Field';
import { retention_days } from './settingsRules';
import type { TabProps } from './tabProps';
import { usePolicySettings } from './usePolicySettings';

export function ChatTab(props: TabProps) {
  const { setError } = props;
  const { policy, ok, save } = usePolicySettings(props, {
    load: 'Could not load chat settings.',
    save: 'Could not save chat settings.',
  });
  // What the person has typed; until then, the saved number.
  const [draft, setDraft] = useState<string | null>(null);
  const days = draft ?? String(policy?.chat_retention_days ?? 0);

  function saveRetention(e: FormEvent) {
    e.preventDefault();
    const n = retention_days(days);
    if (n === null) {
      setError('Enter 0, or a number of days.');
      return;
    }
    void save(
      { chat_retention_days: n },
      n === 0
        ? 'Messages are now kept indefinitely.'
        : 'Messages are now deleted after ' + n + ' days.',
    );
  }

  if (!policy) return <p className="ui-dim">Loading chat settings…</p>;
  const on = policy.chat_enabled !== false;
  const dms = policy.chat_dms_enabled !== false;
  return (
    <>
      {ok && (
        <p className="ui-note ui-note-ok" role="status">
          {ok}
        </p>
      )}
      {!on && (
        <p className="ui-note ui-note-info">
          Chat is currently switched off. People will not see a Chat button, and nothing they send
          through an older build will be accepted.
        </p>
      )}
      <div className="ui-card ui-card-pad">
        <h3>Team chat</h3>
        <p className="ui-dim">
          Built-in messaging: channels, group conversations and direct messages, with the ability to
          link a message to a specific project or item.
        </p>
        <label className="admin-radio">
          <input
            type="checkbox"
            checked={on}
            onChange={(e) =>
              void save(
                { chat_enabled: e.target.checked },
                e.target.checked ? 'Chat is on for everyone.' : 'Chat is off for everyone.',
              )
            }
          />
          <span>
            <b>Enable chat for this company</b>
            <span className="ui-hint">
              {' '}
              When off, the Chat button disappears for everyone and the server refuses every chat
              request. Existing messages are kept, not deleted, so switching it back on restores the
              history.
            </span>
          </span>
        </label>
        <label className="admin-radio">
          <input
            type="checkbox"
            checked={dms}
            disabled={!on}
            onChange={(e) =>
              void save(
                { chat_dms_enabled: e.target.checked },
                e.target.checked
                  ? 'Direct messages are allowed.'
                  : 'Direct messages are off. Channels still work.',
              )
            }
          />
          <span>
            <b>Allow direct messages</b>
            <span className="ui-hint">
              {' '}
              Turn this off to permit channels and groups but not private one-to-one messages. A
              direct message is the one conversation that leaves no shared record, so some
              organisations disallow it.
            </span>
          </span>
        </label>
      </div>
      <form className="ui-card ui-card-pad ui-form" noValidate onSubmit={saveRetention}>
        <h3>Message retention</h3>
        <p className="ui-dim">
          How long messages are kept before the server deletes them. Set this to match your records
          policy — keeping conversation forever is a choice, not a default worth inheriting.
        </p>
        <Field
          label="Delete messages after (days)"
          type="number"
          min={0}
          step={1}
          disabled={!on}
          value={days}
          onValue={setDraft}
          hint="0 keeps messages indefinitely. Deletion is permanent and cannot be undone from inside the app."
        />
        <div className="ui-toolbar">
          <button type="submit" className="btn btn-primary" disabled={!on}>
            Save retention
          </button>
        </div>
      </form>
    </>
  );
}
