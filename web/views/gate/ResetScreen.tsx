// "Forgot password?": an e-mailed six-digit code, then a new password.
import { useState, type FormEvent } from 'react';
import {
  PASSWORD_HINT,
  friendly_error_text,
  send_reset_code,
  submit_reset,
} from '../../team-server/serverTransport';
import { ErrorNote } from './GateParts';
import { Field } from '../../ui/Field';
import { useBusyWork } from './useBusyWork';

export function ResetScreen({
  initialEmail,
  onBack,
  onDone,
}: {
  initialEmail: string;
  onBack: () => void;
  onDone: (success: string) => void;
}) {
  const [email, setEmail] = useState(initialEmail);
  const [sent, setSent] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const { busy, error, run } = useBusyWork(friendly_error_text);

  const sendCode = (e?: FormEvent) => {
    e?.preventDefault();
    void run(async () => setSent(await send_reset_code(email)));
  };

  const change = (e: FormEvent) => {
    e.preventDefault();
    void run(async () => onDone(await submit_reset({ email, code, password, confirm })));
  };

  const back = (
    <button type="button" className="btn" onClick={onBack}>
      Back to sign in
    </button>
  );

  if (sent === null) {
    return (
      <form className="gate-form" onSubmit={sendCode} noValidate>
        <h2>Reset your password</h2>
        <p className="gate-lead">Enter your email and we will send you a one-time code.</p>
        <ErrorNote text={error} />
        <Field label="Email" type="email" value={email} onValue={setEmail} autoComplete="email" />
        <div className="gate-actions">
          {back}
          <button type="submit" className="btn btn-primary gate-submit" disabled={busy}>
            {busy ? 'Please wait...' : 'Send code'}
          </button>
        </div>
      </form>
    );
  }

  return (
    <form className="gate-form" onSubmit={change} noValidate>
      <h2>Reset your password</h2>
      <div className="ui-note ui-note-ok">{sent}</div>
      <ErrorNote text={error} />
      <Field
        label="6-digit code"
        value={code}
        onValue={setCode}
        maxLength={7}
        inputMode="numeric"
        autoComplete="one-time-code"
        autoFocus
      />
      <Field
        label="New password"
        type="password"
        value={password}
        onValue={setPassword}
        hint={PASSWORD_HINT}
        autoComplete="new-password"
      />
      <Field
        label="Confirm new password"
        type="password"
        value={confirm}
        onValue={setConfirm}
        autoComplete="new-password"
      />
      <div className="gate-actions">
        {back}
        <button type="submit" className="btn btn-primary gate-submit" disabled={busy}>
          {busy ? 'Please wait...' : 'Change password'}
        </button>
      </div>
      <div className="gate-below">
        <button type="button" className="gate-link" onClick={() => sendCode()} disabled={busy}>
          Send a new code
        </button>
      </div>
      <p className="ui-hint">
        Codes last 15 minutes, and up to 3 can be sent per hour. Check your junk folder if nothing
        arrives.
      </p>
    </form>
  );
}
