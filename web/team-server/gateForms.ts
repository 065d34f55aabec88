// What each sign-in form does on submit: its own checks first (nothing is sent when they fail),
// then the call. A screen is a thin component over these.

import { set_up_server, request_password_code, reset_password } from './anonymousCalls';
import { company_config, sign_in_address } from './companyConfig';
import {
  FORCED_TOO_SHORT,
  PASSWORDS_DIFFER,
  digits_of,
  new_password_refusal,
  setup_password_refusal,
  too_short,
} from './passwordRule';
import { submit_forced_password } from './secondStep';
import { sign_in, sign_up, type SignInOutcome, type SignUpResult } from './session';
import { ServerError } from './serverError';
import type { ServerUser } from './serverUser';

const refuse = (text: string): never => {
  throw new ServerError(text, 0);
};

export function submit_sign_in(f: {
  email: string;
  password: string;
  remember: boolean;
}): Promise<SignInOutcome> {
  return sign_in(sign_in_address(company_config()), f.email.trim(), f.password, '', f.remember);
}

export interface CreateForm {
  name: string;
  email: string;
  password: string;
  confirm: string;
  remember: boolean;
  jobTitle?: string;
}

export async function submit_create(f: CreateForm): Promise<SignUpResult> {
  const refusal = new_password_refusal(f.password, f.confirm);
  if (refusal) refuse(refusal);
  return sign_up({
    url: sign_in_address(company_config()),
    name: f.name.trim(),
    email: f.email.trim(),
    password: f.password,
    jobTitle: f.jobTitle?.trim(),
    remember: f.remember,
  });
}

export interface ClaimForm {
  address: string;
  company: string;
  name: string;
  email: string;
  password: string;
  confirm: string;
}

export async function submit_claim(f: ClaimForm): Promise<ServerUser | null> {
  const refusal = setup_password_refusal(f.password, f.confirm);
  if (refusal) refuse(refusal);
  return set_up_server({
    address: f.address,
    company: f.company.trim(),
    name: f.name.trim(),
    email: f.email.trim(),
    password: f.password,
  });
}

export async function submit_forced(f: {
  challenge: string;
  next: string;
  repeat: string;
}): Promise<SignInOutcome> {
  if (too_short(f.next)) refuse(FORCED_TOO_SHORT);
  if (f.next !== f.repeat) refuse(PASSWORDS_DIFFER);
  return submit_forced_password(f.challenge, f.next);
}

export async function send_reset_code(email: string): Promise<string> {
  const address = email.trim();
  if (address === '' || !address.includes('@')) refuse('Enter the email address you sign in with.');
  return request_password_code(sign_in_address(company_config()), address);
}

export const RESET_DONE = 'Password changed. Sign in with your new password.';

export async function submit_reset(f: {
  email: string;
  code: string;
  password: string;
  confirm: string;
}): Promise<string> {
  const code = digits_of(f.code);
  if (code.length !== 6) refuse('Enter the 6-digit code from the email.');
  const refusal = new_password_refusal(f.password, f.confirm);
  if (refusal) refuse(refusal);
  await reset_password(sign_in_address(company_config()), f.email.trim(), code, f.password);
  return RESET_DONE;
}
