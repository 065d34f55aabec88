// Two steps of setting up two-factor sign-in: entering the first code (with the QR code and its
// typed-in key for an authenticator), then keeping the recovery codes.
import { useMemo, useState, type FormEvent, type ReactNode } from 'react';
import { qr_svg, type MfaEnrolment } from '../../team-server/serverTransport';
import { Field } from '../../ui/Field';
import { account_line, code_sent_text } from './gateTexts';

export function EnrolStep({
  method,
  enrolment,
  sentTo,
  code,
  onCode,
  busy,
  error,
  onConfirm,
  onResend,
  onBack,
}: {
  method: string;
  enrolment: MfaEnrolment;
  sentTo: string;
  code: string;
  onCode: (typed: string) => void;
  busy: boolean;
  error: ReactNode;
  onConfirm: () => void;
  onResend: () => void;
  onBack: () => void;
}) {
  const app = method === 'totp';
  const [showKey, setShowKey] = useState(false);
  // The picture is drawn by our own encoder from the server's address text: no markup of theirs.
  const qr = useMemo(() => {
    if (!app || !enrolment.otpauth_uri) return '';
    try {
      return qr_svg(enrolment.otpauth_uri, 208);
    } catch {
      return '';
    }
  }, [app, enrolment.otpauth_uri]);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (code.length === 6 && !busy) onConfirm();
  };

  return (
    <form className="gate-form" onSubmit={submit} noValidate>
      <h2>{app ? 'Scan this with your authenticator' : 'Enter the code we sent'}</h2>
      {error}
      {app ? (
        <>
          {qr ? <div className="gate-qr" dangerouslySetInnerHTML={{ __html: qr }} /> : null}
          <button type="button" className="gate-link" onClick={() => setShowKey(!showKey)}>
            {showKey ? 'Hide the key' : 'Cannot scan? Type it in instead'}
          </button>
          {showKey ? (
            <>
              <div className="gate-secret" data-testid="mfa-secret">
                {enrolment.secret_grouped || enrolment.secret}
              </div>
              <p className="ui-hint">{account_line(enrolment)}</p>
            </>
          ) : null}
        </>
      ) : (
        <p className="gate-lead">{code_sent_text(sentTo)}</p>
      )}
      <Field
        label="Six-digit code"
        value={code}
        onValue={onCode}
        inputMode="numeric"
        autoComplete="one-time-code"
        autoFocus
      />
      <div className="gate-actions">
        <button type="button" className="btn" onClick={onBack}>
          Back
        </button>
        {!app ? (
          <button type="button" className="btn" onClick={onResend} disabled={busy}>
            Send again
          </button>
        ) : null}
        <button
          type="submit"
          className="btn btn-primary gate-submit"
          disabled={busy || code.length !== 6}
        >
          {busy ? 'Checking…' : 'Confirm'}
        </button>
      </div>
    </form>
  );
}

export function RecoveryCodesStep({
  codes,
  onContinue,
}: {
  codes: string[];
  onContinue: () => void;
}) {
  const [copied, setCopied] = useState(false);
  const [stored, setStored] = useState(false);

  async function copy() {
    try {
      await navigator.clipboard.writeText(codes.join('\n'));
      setCopied(true);
      setStored(true);
    } catch {
      // Without the clipboard the codes stay on screen to be written down.
    }
  }

  return (
    <div className="gate-form">
      <h2>Save your recovery codes</h2>
      <div className="ui-note ui-note-warn">
        These are shown <b>once</b>. The server keeps only hashes of them, so nobody — including
        your administrator — can read them back to you. Each one works a single time if you lose
        your phone.
      </div>
      <ul className="gate-codes" aria-label="Recovery codes">
        {codes.map((c) => (
          <li key={c}>{c}</li>
        ))}
      </ul>
      <button type="button" className="btn" onClick={() => void copy()}>
        {copied ? 'Copied' : 'Copy to clipboard'}
      </button>
      <label className="gate-check">
        <input type="checkbox" checked={stored} onChange={(e) => setStored(e.target.checked)} />I
        have stored these somewhere safe
      </label>
      <div className="gate-actions">
        <button
          type="button"
          className="btn btn-primary gate-submit"
          disabled={!stored}
          onClick={onContinue}
        >
          Continue
        </button>
      </div>
    </div>
  );
}
