// The gate's sentences that depend on what the server said, and where a second step starts.
import {
  friendly_error_text,
  type MfaEnrolment,
  type SecondStep,
} from '../../team-server/serverTransport';

export type PanelStep = 'password' | 'choose' | 'enrol' | 'codes' | 'verify';

export function first_panel_step(outcome: SecondStep): PanelStep {
  if (outcome.kind === 'password_change') return 'password';
  if (outcome.kind === 'setup') return 'choose';
  return 'verify';
}

/** A failure on the second-step screens; network failures read as on the other gate screens. */
export function step_error_text(e: unknown): string {
  const text = friendly_error_text(e);
  return text === 'Something went wrong.' ? 'That did not work.' : text;
}

export function forced_note(email: string): string {
  return (
    'The password you just used was set by an administrator' +
    (email ? ' for ' + email : '') +
    '. Pick one only you know before going any further.'
  );
}

export function account_line(e: MfaEnrolment): string {
  return (
    'Account: ' +
    e.account +
    ' · ' +
    (e.digits || 6) +
    ' digits · refreshes every ' +
    (e.period || 30) +
    's'
  );
}

export function code_sent_text(sentTo: string): string {
  return (
    (sentTo ? 'Code sent to ' + sentTo + '.' : 'Code sent.') + ' It expires in about ten minutes.'
  );
}

export function verify_text(method: string, sentTo: string, email: string): string {
  if (method === 'totp') return 'Open your authenticator app and enter the current code.';
  return (
    (sentTo ? 'We sent a code to ' + sentTo + '.' : 'We sent you a code.') +
    (email ? ' Signing in as ' + email + '.' : '')
  );
}

export const PENDING_DEFAULT =
  'Your account has been created and is waiting for an administrator to approve it.';

export function welcome_title(name: string | undefined): string {
  return 'Welcome, ' + (name?.trim() || 'there');
}
