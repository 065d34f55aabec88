// The sign-in step of the connection page: sign in to a server that is already set up, or ask
// for an account on it when it takes self sign-up.
import { useState, type FormEvent } from 'react';
import {
  PASSWORD_HINT,
  allowed_domains_note,
  join_title,
  self_signup_offered,
  setup_password_refusal,
  sign_in,
  sign_up,
  type JoinInfo,
  type SecondStep,
  type ServerUser,
} from '../../team-server/serverTransport';
import { message_of } from './formParts';
import { Field } from '../../ui/Field';

export type JoinTab = 'signin' | 'signup';

export interface JoinTeamProps {
  address: string;
  join: JoinInfo | null;
  tab: JoinTab;
  setTab: (tab: JoinTab) => void;
  info: string;
  setInfo: (text: string) => void;
  setError: (text: string) => void;
  busy: boolean;
  setBusy: (busy: boolean) => void;
  onBack: () => void;
  onSignedIn: (user: ServerUser | null) => void;
  onSecondStep: (step: SecondStep) => void;
}

const NO_SIGNUP =
  'This server does not accept self-service sign-up. Ask your administrator to create an account for you.';
const PENDING =
  'Your request has been sent. An administrator needs to approve it before you can sign in.';

export function JoinTeam(p: JoinTeamProps) {
  const [signIn, setSignIn] = useState({ email: '', password: '' });
  const [signUp, setSignUp] = useState({
    name: '',
    email: '',
    jobTitle: '',
    password: '',
    confirm: '',
  });
  const offered = self_signup_offered(p.join);
  const tab = offered ? p.tab : 'signin';
  const domains = allowed_domains_note(p.join);

  function choose(next: JoinTab) {
    p.setError('');
    if (next === 'signup') p.setInfo('');
    p.setTab(next);
  }

  async function submitSignIn(e: FormEvent) {
    e.preventDefault();
    p.setError('');
    p.setBusy(true);
    try {
      const outcome = await sign_in(p.address, signIn.email.trim(), signIn.password);
      p.setBusy(false);
      if (outcome.kind === 'session') p.onSignedIn(outcome.user);
      else {
        setSignIn((f) => ({ ...f, password: '' }));
        p.onSecondStep(outcome);
      }
    } catch (err) {
      p.setBusy(false);
      p.setError(message_of(err, 'Sign-in failed. Check the email address and password.'));
    }
  }

  async function submitSignUp(e: FormEvent) {
    e.preventDefault();
    p.setError('');
    p.setInfo('');
    const refusal = setup_password_refusal(signUp.password, signUp.confirm);
    if (refusal) return p.setError(refusal);
    p.setBusy(true);
    try {
      const email = signUp.email.trim();
      const result = await sign_up({
        url: p.address,
        name: signUp.name.trim(),
        email,
        password: signUp.password,
        jobTitle: signUp.jobTitle.trim(),
        remember: false,
      });
      p.setBusy(false);
      if (result.pending) {
        p.setInfo(result.message || PENDING);
        setSignIn({ email, password: '' });
        p.setTab('signin');
      } else if ('challenge' in result) {
        setSignUp((f) => ({ ...f, password: '', confirm: '' }));
        p.onSecondStep(result.challenge);
      } else {
        p.onSignedIn(result.user);
      }
    } catch (err) {
      p.setBusy(false);
      p.setError(message_of(err, 'Could not create the account.'));
    }
  }

  const back = (
    <button type="button" className="btn" onClick={p.onBack} disabled={p.busy}>
      Back
    </button>
  );

  return (
    <div className="ui-card ui-card-pad ui-form ts-card">
      <h3>{join_title(p.join)}</h3>
      <p className="ui-dim">
        {offered
          ? 'Sign in with your account, or create one if you do not have one yet.'
          : 'This server is already set up. Use the account your administrator created for you.'}
      </p>
      {offered && (
        <div className="ui-seg" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={tab === 'signin'}
            className={tab === 'signin' ? 'ui-seg-btn on' : 'ui-seg-btn'}
            onClick={() => choose('signin')}
          >
            Sign in
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={tab === 'signup'}
            className={tab === 'signup' ? 'ui-seg-btn on' : 'ui-seg-btn'}
            onClick={() => choose('signup')}
          >
            Create account
          </button>
        </div>
      )}
      {p.info && (
        <p className="ui-note ui-note-ok" role="status">
          {p.info}
        </p>
      )}
      {tab === 'signin' ? (
        <form className="ui-form" onSubmit={submitSignIn}>
          <Field
            label="Email"
            type="email"
            required
            autoComplete="email"
            value={signIn.email}
            onChange={(e) => setSignIn((f) => ({ ...f, email: e.target.value }))}
          />
          <Field
            label="Password"
            type="password"
            required
            autoComplete="current-password"
            value={signIn.password}
            onChange={(e) => setSignIn((f) => ({ ...f, password: e.target.value }))}
          />
          <div className="ui-toolbar">
            {back}
            <button type="submit" className="btn btn-primary" disabled={p.busy}>
              {p.busy ? 'Signing in…' : 'Sign in'}
            </button>
          </div>
          <p className="ui-hint">
            Forgotten your password? There is no email reset on a self-hosted server. Ask your team
            administrator to set a new one for you.
          </p>
        </form>
      ) : (
        <form className="ui-form" onSubmit={submitSignUp}>
          {p.join?.needs_approval && (
            <p className="ui-note ui-note-info">
              New accounts on this server need an administrator to approve them. You will be able to
              sign in once they have.
            </p>
          )}
          {domains && <p className="ui-note ui-note-info">{domains}</p>}
          <Field
            label="Your name"
            required
            autoComplete="name"
            value={signUp.name}
            onChange={(e) => setSignUp((f) => ({ ...f, name: e.target.value }))}
          />
          <Field
            label="Email"
            type="email"
            required
            autoComplete="email"
            value={signUp.email}
            onChange={(e) => setSignUp((f) => ({ ...f, email: e.target.value }))}
          />
          <Field
            label="Job title"
            optional
            value={signUp.jobTitle}
            onChange={(e) => setSignUp((f) => ({ ...f, jobTitle: e.target.value }))}
          />
          <Field
            label="Password"
            type="password"
            required
            autoComplete="new-password"
            hint={PASSWORD_HINT}
            value={signUp.password}
            onChange={(e) => setSignUp((f) => ({ ...f, password: e.target.value }))}
          />
          <Field
            label="Confirm password"
            type="password"
            required
            autoComplete="new-password"
            value={signUp.confirm}
            onChange={(e) => setSignUp((f) => ({ ...f, confirm: e.target.value }))}
          />
          <div className="ui-toolbar">
            {back}
            <button type="submit" className="btn btn-primary" disabled={p.busy}>
              {p.busy ? 'Creating…' : 'Create account'}
            </button>
          </div>
        </form>
      )}
      {!offered && p.join?.signup === 'closed' && <p className="ui-hint">{NO_SIGNUP}</p>}
    </div>
  );
}
