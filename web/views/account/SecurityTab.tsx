// Two-factor sign-in of the account: its status, turning it on here (enrol, a first code, the
// recovery codes), new recovery codes and turning it off.
import { useEffect, useState } from 'react';
import {
  begin_account_mfa,
  confirm_account_mfa,
  digits_of,
  disable_mfa,
  email_mfa_available,
  mfa_code_ready,
  mfa_status,
  mfa_status_line,
  regenerate_recovery_codes,
  resend_account_mfa,
  type MfaEnrolment,
  type MfaStatus,
} from '../../team-server/serverTransport';
import { EnrolStep, RecoveryCodesStep } from '../gate/EnrolSteps';
import { message_of } from '../teamserver/formParts';
import type { PageNotes } from './notes';

interface Setup {
  challenge: string;
  method: 'totp' | 'email';
  enrolment: MfaEnrolment;
  sentTo: string;
}

export function SecurityTab({ notes }: { notes: PageNotes }) {
  const [status, setStatus] = useState<MfaStatus | null>(null);
  const [emailOk, setEmailOk] = useState(false);
  const [code, setCode] = useState('');
  const [codes, setCodes] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [setup, setSetup] = useState<Setup | null>(null);
  const [first, setFirst] = useState('');
  const [fresh, setFresh] = useState<string[]>([]);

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

  const setUp = (method: 'totp' | 'email') =>
    act(async () => {
      const begun = await begin_account_mfa(method);
      setFirst('');
      setSetup({ ...begun, method, sentTo: begun.enrolment.sent_to });
    });

  const confirmFirst = () =>
    act(async () => {
      if (!setup) return;
      setFresh(await confirm_account_mfa(setup.challenge, first));
      setSetup(null);
      setFirst('');
    });

  const resend = () =>
    act(async () => {
      if (!setup) return;
      const sentTo = await resend_account_mfa(setup.challenge);
      setSetup({ ...setup, sentTo });
    });

  const finish = async () => {
    setFresh([]);
    notes.done('Two-factor sign-in is on. Your next sign-in asks for a code.');
    await read();
  };

  const errorNote = error ? (
    <p className="ui-note ui-note-error" role="alert">
      ✗ {error}
    </p>
  ) : null;

  if (fresh.length > 0) {
    return (
      <div className="ui-card ui-card-pad acct-card">
        <RecoveryCodesStep codes={fresh} onContinue={() => void finish()} />
      </div>
    );
  }
  if (setup) {
    return (
      <div className="ui-card ui-card-pad acct-card">
        <EnrolStep
          method={setup.method}
          enrolment={setup.enrolment}
          sentTo={setup.sentTo}
          code={first}
          onCode={(typed) => setFirst(digits_of(typed).slice(0, 6))}
          busy={busy}
          error={errorNote}
          onConfirm={() => void confirmFirst()}
          onResend={() => void resend()}
          onBack={() => {
            setError('');
            setSetup(null);
          }}
        />
      </div>
    );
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
      {errorNote}
      {status && !status.enabled && (
        <>
          <p className="ui-note ui-note-info">
            {status.required
              ? 'Company policy requires a second factor. '
              : 'Add a second step to your sign-in, so that a password alone is not enough. '}
            Scan a QR code with Google Authenticator, Microsoft Authenticator, 1Password or similar,
            then enter the code it shows. You stay signed in while you set it up.
          </p>
          <div className="ui-toolbar">
            <button
              type="button"
              className="btn btn-primary"
              disabled={busy}
              onClick={() => void setUp('totp')}
            >
              Set up authenticator app
            </button>
            {emailOk && (
              <button
                type="button"
                className="btn"
                disabled={busy}
                onClick={() => void setUp('email')}
              >
                Use emailed codes instead
              </button>
            )}
          </div>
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
