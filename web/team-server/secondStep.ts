// The second step after a password: forced change, two-factor enrolment with recovery codes,
// code entry; and the two-factor settings of a signed-in account.

import { second_step_outcome, store_session, type SignInOutcome } from './session';
import { server_request } from './serverRequest';
import { ServerError } from './serverError';
import type { ServerUser } from './serverUser';

type Reply = Record<string, unknown>;
const obj = (v: unknown): Reply =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Reply) : {};
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.map(String) : []);

export async function submit_forced_password(
  challenge: string,
  newPassword: string,
): Promise<SignInOutcome> {
  const reply = obj(
    await server_request(
      'POST',
      '/api/auth/password/forced',
      { challenge, new_password: newPassword },
      false,
    ),
  );
  if (reply.setup_required || reply.mfa_required) {
    const outcome = second_step_outcome({ ...reply, user: null }, '');
    if (outcome.kind !== 'session') return outcome;
  }
  if (typeof reply.token !== 'string' || reply.token === '') {
    throw new ServerError('Password changed, but no session was returned.', 500);
  }
  return { kind: 'session', user: await store_session(reply), email: '', name: '' };
}

export interface MfaEnrolment {
  otpauth_uri: string;
  secret: string;
  secret_grouped: string;
  account: string;
  digits: number;
  period: number;
  sent_to: string;
}

export async function start_mfa_enrolment(
  challenge: string,
  method: string,
  destination = '',
): Promise<MfaEnrolment> {
  return enrolment_of(
    await server_request(
      'POST',
      '/api/auth/mfa/enrol/start',
      { challenge, method, destination },
      false,
    ),
  );
}

function enrolment_of(reply: unknown): MfaEnrolment {
  const r = obj(reply);
  const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));
  return {
    otpauth_uri: text(r.otpauth_uri),
    secret: text(r.secret),
    secret_grouped: text(r.secret_grouped),
    account: text(r.account),
    digits: Number(r.digits) || 6,
    period: Number(r.period) || 30,
    sent_to: text(r.sent_to),
  };
}

export async function confirm_mfa_enrolment(
  challenge: string,
  code: string,
): Promise<{ user: ServerUser; recoveryCodes: string[]; method: string }> {
  const reply = obj(
    await server_request('POST', '/api/auth/mfa/enrol/confirm', { challenge, code }, false),
  );
  const user = await store_session(reply);
  return { user, recoveryCodes: texts(reply.recovery_codes), method: String(reply.method ?? '') };
}

export async function verify_mfa_code(
  challenge: string,
  code: string,
): Promise<{ user: ServerUser; usedRecovery: boolean; recoveryRemaining: number }> {
  const reply = obj(
    await server_request('POST', '/api/auth/mfa/verify', { challenge, code }, false),
  );
  const user = await store_session(reply);
  return {
    user,
    usedRecovery: reply.used_recovery === true,
    recoveryRemaining: Number(reply.recovery_remaining) || 0,
  };
}

export async function resend_mfa_code(challenge: string): Promise<string> {
  const reply = obj(await server_request('POST', '/api/auth/mfa/resend', { challenge }, false));
  return String(reply.sent_to ?? '');
}

export interface MfaStatus {
  enabled: boolean;
  method: string;
  recovery_remaining: number;
  required: boolean;
}

export async function mfa_status(): Promise<MfaStatus> {
  const r = obj(await server_request('GET', '/api/auth/mfa/status'));
  return {
    enabled: r.enabled === true,
    method: String(r.method ?? ''),
    recovery_remaining: Number(r.recovery_remaining) || 0,
    required: r.required === true,
  };
}

export async function email_mfa_available(): Promise<boolean> {
  try {
    // Anonymous: the sign-in's set-up step asks before there is a session.
    const reply = await server_request('GET', '/api/auth/mfa/methods', undefined, false);
    const list = Array.isArray(reply) ? reply : obj(reply).methods;
    return (
      Array.isArray(list) &&
      list.some((m) => obj(m).method === 'email' && obj(m).available !== false)
    );
  } catch {
    return false;
  }
}

export async function disable_mfa(code: string): Promise<void> {
  await server_request('POST', '/api/auth/mfa/disable', { code });
}

export async function regenerate_recovery_codes(code: string): Promise<string[]> {
  const reply = obj(await server_request('POST', '/api/auth/mfa/recovery', { code }));
  return texts(reply.recovery_codes);
}

// Turning two-factor sign-in on from the account page: the same enrolment as at sign-in, on a
// challenge of the signed-in user, which ends without a new session.

export async function begin_account_mfa(
  method: 'totp' | 'email',
): Promise<{ challenge: string; enrolment: MfaEnrolment }> {
  const begun = obj(await server_request('POST', '/api/auth/mfa/enrol/begin', {}));
  const challenge = String(begun.challenge ?? '');
  const enrolment = enrolment_of(
    await server_request('POST', '/api/auth/mfa/enrol/start', {
      challenge,
      method,
      destination: '',
    }),
  );
  return { challenge, enrolment };
}

export async function confirm_account_mfa(challenge: string, code: string): Promise<string[]> {
  const reply = obj(
    await server_request('POST', '/api/auth/mfa/enrol/confirm', { challenge, code }),
  );
  return texts(reply.recovery_codes);
}

export async function resend_account_mfa(challenge: string): Promise<string> {
  const reply = obj(await server_request('POST', '/api/auth/mfa/resend', { challenge }));
  return String(reply.sent_to ?? '');
}
