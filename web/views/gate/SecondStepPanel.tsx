// The second step after a password: a forced password change, setting up two-factor sign-in
// (choose, enrol, recovery codes) or entering a code. Given the outcome of a sign-in; hands back
// the signed-in user, or leaves through Cancel.
import { useEffect, useState, type FormEvent } from 'react';
import {
  confirm_mfa_enrolment,
  digits_of,
  email_mfa_available,
  resend_mfa_code,
  start_mfa_enrolment,
  submit_forced,
  verify_mfa_code,
  type MfaEnrolment,
  type SecondStep,
  type ServerUser,
} from '../../team-server/serverTransport';
import { ErrorNote } from './GateParts';
import { Field } from '../../ui/Field';
import { EnrolStep, RecoveryCodesStep } from './EnrolSteps';
import {
  first_panel_step,
  forced_note,
  step_error_text,
  verify_text,
  type PanelStep,
} from './gateTexts';
import { useBusyWork } from './useBusyWork';

export function SecondStepPanel({
  outcome,
  onDone,
  onCancel,
}: {
  outcome: SecondStep;
  onDone: (user: ServerUser | null) => void;
  onCancel: () => void;
}) {
  const [step, setStep] = useState<PanelStep>(() => first_panel_step(outcome));
  const [challenge, setChallenge] = useState(outcome.challenge);
  const [method, setMethod] = useState(outcome.kind === 'mfa' ? outcome.method : '');
  const [sentTo, setSentTo] = useState(outcome.kind === 'mfa' ? outcome.sentTo : '');
  const [email] = useState(outcome.email);
  const [lastTried, setLastTried] = useState('');
  const [destination, setDestination] = useState('');
  const [enrolment, setEnrolment] = useState<MfaEnrolment | null>(null);
  const [codes, setCodes] = useState<string[]>([]);
  const [user, setUser] = useState<ServerUser | null>(null);
  const [next, setNext] = useState('');
  const [repeat, setRepeat] = useState('');
  const [code, setCode] = useState('');
  const { busy, error, setError, run } = useBusyWork(step_error_text);
  // Emailed codes are offered only where the server has a way to send them.
  const [emailOk, setEmailOk] = useState(false);
  const choosing = step === 'choose';
  useEffect(() => {
    if (!choosing) return;
    let live = true;
    void email_mfa_available().then((ok) => live && setEmailOk(ok));
    return () => {
      live = false;
    };
  }, [choosing]);

  const setPassword = (e: FormEvent) => {
    e.preventDefault();
    void run(async () => {
      const after = await submit_forced({ challenge, next, repeat });
      if (after.kind === 'session') return onDone(after.user);
      setChallenge(after.challenge);
      setNext('');
      setRepeat('');
      if (after.kind === 'mfa') {
        setMethod(after.method);
        setSentTo(after.sentTo);
        setStep('verify');
      } else setStep('choose');
    });
  };

  const choose = (chosen: 'totp' | 'email') =>
    run(async () => {
      setLastTried(chosen);
      const started = await start_mfa_enrolment(
        challenge,
        chosen,
        chosen === 'totp' ? '' : destination.trim(),
      );
      setMethod(chosen);
      setEnrolment(started);
      setSentTo(started.sent_to);
      setCode('');
      setStep('enrol');
    });

  const confirm = () =>
    run(async () => {
      const done = await confirm_mfa_enrolment(challenge, code);
      if (done.recoveryCodes.length === 0) return onDone(done.user);
      setUser(done.user);
      setCodes(done.recoveryCodes);
      setStep('codes');
    });

  const resend = () => run(async () => setSentTo(await resend_mfa_code(challenge)));

  const verify = (e: FormEvent) => {
    e.preventDefault();
    void run(async () => onDone((await verify_mfa_code(challenge, code.trim())).user));
  };

  const errorNote = <ErrorNote text={error} />;

  if (step === 'password') {
    return (
      <form className="gate-form" onSubmit={setPassword} noValidate>
        <h2>Choose your own password</h2>
        <p className="gate-lead">{forced_note(email)}</p>
        {errorNote}
        <Field
          label="New password"
          type="password"
          value={next}
          onValue={setNext}
          autoComplete="new-password"
        />
        <Field
          label="Repeat it"
          type="password"
          value={repeat}
          onValue={setRepeat}
          autoComplete="new-password"
        />
        <p className="ui-hint">At least 12 characters. Length matters more than symbols.</p>
        <div className="gate-actions">
          <button type="button" className="btn" onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="btn btn-primary gate-submit" disabled={busy}>
            {busy ? 'Saving…' : 'Set password'}
          </button>
        </div>
      </form>
    );
  }

  if (step === 'choose') {
    return (
      <div className="gate-form">
        <h2>Set up two-factor sign-in</h2>
        <p className="gate-lead">
          Your company requires a second step at sign-in. Choose how you would like to receive it.
          An authenticator app is the most reliable: it works with no signal and no email access.
        </p>
        {errorNote}
        <div className="dlg-choices gate-choices">
          <button
            type="button"
            className="dlg-choice"
            disabled={busy}
            onClick={() => void choose('totp')}
          >
            <b>Authenticator app</b>
            <span className="dlg-choice-blurb">
              Scan a QR code with Google Authenticator, Microsoft Authenticator or similar
            </span>
          </button>
          {emailOk ? (
            <button
              type="button"
              className="dlg-choice"
              disabled={busy}
              onClick={() => void choose('email')}
            >
              <b>Emailed code</b>
              <span className="dlg-choice-blurb">A code sent to your account email address</span>
            </button>
          ) : null}
        </div>
        {emailOk && lastTried !== 'totp' ? (
          <Field
            label="Email address"
            type="email"
            value={destination}
            onValue={setDestination}
            autoComplete="email"
          />
        ) : null}
        {emailOk ? null : (
          <p className="ui-hint">
            If email is unavailable, your server has no delivery route configured — use an
            authenticator app instead.
          </p>
        )}
        <div className="gate-actions">
          <button type="button" className="btn" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </div>
    );
  }

  if (step === 'enrol' && enrolment) {
    return (
      <EnrolStep
        method={method}
        enrolment={enrolment}
        sentTo={sentTo}
        code={code}
        onCode={(typed) => setCode(digits_of(typed).slice(0, 6))}
        busy={busy}
        error={errorNote}
        onConfirm={() => void confirm()}
        onResend={() => void resend()}
        onBack={() => {
          setError('');
          setStep('choose');
        }}
      />
    );
  }

  if (step === 'codes') {
    return <RecoveryCodesStep codes={codes} onContinue={() => onDone(user)} />;
  }

  return (
    <form className="gate-form" onSubmit={verify} noValidate>
      <h2>Two-factor sign-in</h2>
      <p className="gate-lead">{verify_text(method, sentTo, email)}</p>
      {errorNote}
      <Field
        label="Code"
        value={code}
        onValue={(typed) => setCode(typed.slice(0, 24))}
        maxLength={24}
        autoComplete="one-time-code"
        autoFocus
      />
      <p className="ui-hint">
        Lost your phone? A recovery code works here too. If you have none left, an administrator can
        reset your second factor from Admin → People.
      </p>
      <div className="gate-actions">
        <button type="button" className="btn" onClick={onCancel}>
          Cancel
        </button>
        {method !== 'totp' ? (
          <button type="button" className="btn" onClick={() => void resend()} disabled={busy}>
            Send again
          </button>
        ) : null}
        <button type="submit" className="btn btn-primary gate-submit" disabled={busy}>
          {busy ? 'Checking…' : 'Sign in'}
        </button>
      </div>
    </form>
  );
}
