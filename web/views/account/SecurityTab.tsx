// Two-factor sign-in of the account: its status, new recovery codes, turning it off, and the
// way back to the sign-in where it is set up.
import { useEffect, useState } from 'react';
import {
  disable_mfa,
  email_mfa_available,
  mfa_code_ready,
  mfa_status,
  mfa_status_line,
  regenerate_recovery_codes,
  sign_out,
  type MfaStatus,
} from '../../team-server/serverTransport';
import { message_of } from '../teamserver/formParts';
import { may_sign_out } from '../offline/signOutCheck';
import type { PageNotes } from './notes';

function reload_window() {
  window.location.reload();
}

export function SecurityTab({ notes }: { notes: PageNotes }) {
  const [status, setStatus] = useState<MfaStatus | null>(null);
  const [emailOk, setEmailOk] = useState(false);
  const [code, setCode] = useState('');
  const [codes, setCodes] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const read = () =>
    mfa_status().then(setStatus, (err: unknown) => setError(message_of(err, 'That did not work.')));

  useEffect(() => {
    let live = true;
    mfa_status().then(
      (s) => live && setStatus(s),
      (err: unknown) => live && setError(message_of(err, 'That did not work.')),
    );
    email_mfa_available().then((ok) => live && setEmailOk(ok));
    return () => {
      live = false;
    };
  }, []);

  async function act(call: () => Promise<void>) {
    setBusy(true);
    setError('');
    try {
      await call();
    } catch (err) {
      setError(message_of(err, 'That did not work.'));
    } finally {
      setBusy(false);
    }
  }

  const renew = () =>
    act(async () => {
      setCodes(await regenerate_recovery_codes(code.trim()));
      setCode('');
    });

  const turnOff = () =>
    act(async () => {
      await disable_mfa(code.trim());
      setCode('');
      notes.done('Authenticator app turned off.');
      await read();
    });

  async function setUp() {
    if (!(await may_sign_out())) return;
    try {
      await sign_out();
    } finally {
      reload_window();
    }
  }

  const ready = !busy && mfa_code_ready(code);
  return (
    <div className="ui-card ui-card-pad ui-form acct-card">
      <div className="ui-head">
        <h3>Authenticator app</h3>
        <span className={status?.enabled ? 'ui-pill ok' : 'ui-pill'}>
          {status?.enabled ? 'Enabled' : 'Not set'}
        </span>
      </div>
      <p className="ui-dim">{mfa_status_line(status)}</p>
      {error && (
        <p className="ui-note ui-note-error" role="alert">
          ✗ {error}
        </p>
      )}
      {status && !status.enabled && (
        <>
          <p className="ui-note ui-note-info">
            Company policy requires a second factor. You will be asked to scan a QR code with Google
            Authenticator, Microsoft Authenticator, 1Password or similar the next time you sign in.
            Enrolment has to happen during sign-in, so this button returns you there — your work is
            already saved.
          </p>
          <div className="ui-toolbar">
            <button type="button" className="btn btn-primary" onClick={setUp}>
              Set up authenticator app →
            </button>
          </div>
          {emailOk && <p className="ui-hint">Emailed codes are also available on this server.</p>}
        </>
      )}
      {status?.enabled && (
        <>
          <label className="ui-label">
            Current code
            <input
              inputMode="numeric"
              autoComplete="one-time-code"
              placeholder="6-digit code"
              value={code}
              onChange={(e) => setCode(e.target.value)}
            />
          </label>
          <div className="ui-toolbar">
            <button type="button" className="btn" disabled={!ready} onClick={renew}>
              New recovery codes
            </button>
            <button type="button" className="btn btn-danger" disabled={!ready} onClick={turnOff}>
              Turn off
            </button>
          </div>
          {status.required && (
            <p className="ui-hint">
              Turning it off is refused while company policy requires a second factor.
            </p>
          )}
          {codes.length > 0 && (
            <div className="ui-note ui-note-warn acct-codes">
              <b>Save these now — they are shown once.</b>
              <pre>{codes.join('\n')}</pre>
            </div>
          )}
        </>
      )}
    </div>
  );
}
