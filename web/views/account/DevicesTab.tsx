// Where the account is signed in, and signing every other session out.
import { useState } from 'react';
import {
  revoke_other_sessions,
  revoked_text,
  type AccountSession,
} from '../../team-server/serverTransport';
import { message_of } from '../teamserver/formParts';
import type { PageNotes } from './notes';

// toLocaleString builds a formatter on every call; a table of thousands of rows reuses one.
let british: Intl.DateTimeFormat | null = null;

/** A time as the page shows it: British date and time (as toLocaleString('en-GB')), or "—". */
export function when(ms: number | null): string {
  if (ms === null) return '—';
  const d = new Date(ms);
  if (Number.isNaN(d.getTime())) return '—';
  british ??= new Intl.DateTimeFormat('en-GB', {
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
  return british.format(d);
}

export function DevicesTab({
  sessions,
  reload,
  notes,
}: {
  sessions: AccountSession[] | null;
  reload: () => void;
  notes: PageNotes;
}) {
  const [busy, setBusy] = useState(false);

  async function revoke() {
    setBusy(true);
    try {
      const count = await revoke_other_sessions();
      reload();
      notes.done(revoked_text(count));
    } catch (err) {
      notes.fail(message_of(err, 'Could not sign out your other devices.'));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="ui-card ui-card-pad ui-form acct-card">
      <h3>Where you are signed in</h3>
      <p className="ui-dim">
        Each computer you sign in on gets its own session. If you see one you do not recognise, sign
        the others out and change your password.
      </p>
      {sessions === null ? (
        <p className="ui-dim">Loading…</p>
      ) : sessions.length === 0 ? (
        <p className="ui-dim">No active sessions.</p>
      ) : (
        <table className="acct-sessions">
          <thead>
            <tr>
              <th>Device</th>
              <th>Signed in</th>
              <th>Expires</th>
            </tr>
          </thead>
          <tbody>
            {sessions.map((s) => (
              <tr key={s.id}>
                <td>
                  {s.device_name || 'Unnamed device'}
                  {s.current && (
                    <>
                      {' '}
                      <span className="ui-pill ok">This device</span>
                    </>
                  )}
                </td>
                <td>{when(s.issued_at)}</td>
                <td>{when(s.expires_at)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <div className="ui-toolbar">
        <button type="button" className="btn btn-danger" disabled={busy} onClick={revoke}>
          Sign out of all other devices
        </button>
        <button type="button" className="btn" onClick={reload}>
          Refresh
        </button>
      </div>
    </div>
  );
}
