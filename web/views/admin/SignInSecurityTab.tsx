// Sign-in security: whether everyone must use a second step, which second-step methods people
// can use, and the mail server that carries e-mailed sign-in codes. The saved password is never shown; the field stays empty to keep it.
import { useCallback, useEffect, useState } from 'react';
import { server_request } from '../../team-server/serverRequest';
import { confirm } from '../../ui/Dialog';
import { Field } from '../../ui/Field';
import {
  form_of,
  normalise_delivery,
  save_body,
  type Delivery,
  type EmailForm,
} from './deliveryRules';
import { message_of } from '../teamserver/formParts';
import type { TabProps } from './tabProps';

const SECURITY = [
  ['starttls', 'STARTTLS (port 587)'],
  ['tls', 'TLS / SSL (port 465)'],
  ['none', 'None — internal relay only'],
] as const;

const FAILED = 'That did not work.';

export function SignInSecurityTab({ setError, setBusy }: TabProps) {
  const [delivery, setDelivery] = useState<Delivery | null>(null);
  const [form, setForm] = useState<EmailForm | null>(null);
  const [done, setDone] = useState('');
  const [required, setRequired] = useState<boolean | null>(null);

  const take = useCallback((raw: unknown) => {
    const d = normalise_delivery(raw);
    setDelivery(d);
    setForm(form_of(d.email));
  }, []);
  const load = useCallback(
    () =>
      server_request('GET', '/api/admin/delivery').then(take, (e) =>
        setError(message_of(e, FAILED)),
      ),
    [take, setError],
  );
  useEffect(() => {
    void load();
    server_request<{ mfa_required?: unknown }>('GET', '/api/company').then(
      (c) => setRequired(c?.mfa_required === true),
      (e) => setError(message_of(e, FAILED)),
    );
  }, [load, setError]);

  async function run(work: () => Promise<void>) {
    setBusy(true);
    setError('');
    setDone('');
    try {
      await work();
    } catch (e) {
      setError(message_of(e, FAILED));
    } finally {
      setBusy(false);
    }
  }
  const save = () =>
    run(async () => {
      if (!form) return;
      take(await server_request('PUT', '/api/admin/delivery', save_body(form)));
      setDone('Email settings saved.');
    });
  const require = (on: boolean) =>
    run(async () => {
      const c = await server_request<{ mfa_required?: unknown }>('PATCH', '/api/company', {
        mfa_required: on,
      });
      setRequired(c?.mfa_required === true);
      setDone(
        on
          ? 'Everyone must now use a second step. Anyone without one sets it up at their next sign-in.'
          : 'A second step is now each person’s own choice.',
      );
    });
  const test = () =>
    run(async () => {
      const r = await server_request<{ ok?: boolean; sent_to?: string; error?: string }>(
        'POST',
        '/api/admin/delivery/test',
        { method: 'email', destination: '' },
      );
      if (r?.ok) setDone('Test code sent to ' + (r.sent_to ?? '') + '. Check it arrived.');
      else setError('The test failed: ' + (r?.error || 'unknown error'));
    });
  async function remove() {
    const sure = await confirm(
      'Remove the email settings? People using this method will need another way to sign in.',
    );
    if (!sure) return;
    await run(async () => {
      await server_request('PUT', '/api/admin/delivery', { clear_email: true });
      await load();
    });
  }

  if (!delivery || !form) return <p className="ui-dim">Loading…</p>;
  const email = delivery.email;
  const set = (key: keyof EmailForm) => (value: string) => setForm({ ...form, [key]: value });
  return (
    <>
      {done && (
        <p className="ui-note ui-note-ok" role="status">
          {done}
        </p>
      )}
      <div className="ui-card ui-card-pad">
        <h3>Require two-step sign-in</h3>
        <label className="admin-radio">
          <input
            type="checkbox"
            checked={required === true}
            disabled={required === null}
            onChange={(e) => void require(e.target.checked)}
          />
          <span>
            <b>Require a second step for everyone</b>
            <span className="ui-hint">
              {' '}
              People who have not set one up are taken through it at their next sign-in, and nobody
              can turn theirs off while this is on. Anyone can also turn it on for themselves under
              My account → Security.
            </span>
          </span>
        </label>
      </div>
      <div className="ui-card ui-card-pad">
        <h3>Two-step sign-in methods</h3>
        <p className="ui-dim">
          Everyone can use an authenticator app. Set up email here so people can also receive their
          sign-in code by email. Text message codes are not offered. A method that is not set up is
          not offered, so nobody can choose a method that never arrives.
        </p>
        <p>
          Authenticator app: <b>available</b> · Email codes:{' '}
          <b>
            {email.configured
              ? 'available' +
                (email.source === 'environment'
                  ? ' (set on the server by environment variables)'
                  : '')
              : 'not set up'}
          </b>
        </p>
      </div>
      <form
        className="ui-card ui-card-pad ui-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <h3>Email codes (your mail server)</h3>
        <p className="ui-dim">
          For Microsoft 365 or Google Workspace, use port 587 with STARTTLS and sign in with an app
          password made for this server rather than your own. Codes are only ever sent to a person's
          own account email.
        </p>
        <Field
          label="Mail server"
          placeholder="smtp.example.com"
          value={form.host}
          onValue={set('host')}
        />
        <Field label="Port" inputMode="numeric" value={form.port} onValue={set('port')} />
        <label className="ui-label">
          <span>Security</span>
          <select value={form.security} onChange={(e) => set('security')(e.target.value)}>
            {SECURITY.map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <Field
          label="Send from"
          type="email"
          placeholder="sign-in@example.com"
          value={form.from}
          onValue={set('from')}
        />
        <Field label="Username" autoComplete="off" value={form.user} onValue={set('user')} />
        <Field
          label="Password"
          type="password"
          autoComplete="new-password"
          placeholder={email.has_password ? 'Saved — leave blank to keep' : ''}
          value={form.password}
          onValue={set('password')}
        />
        <div className="ui-toolbar">
          <button type="submit" className="btn btn-primary">
            Save email settings
          </button>
          <button
            type="button"
            className="btn"
            disabled={!email.configured}
            onClick={() => void test()}
          >
            Send me a test email
          </button>
          {email.source === 'settings' && (
            <button type="button" className="btn btn-danger" onClick={() => void remove()}>
              Remove
            </button>
          )}
        </div>
      </form>
    </>
  );
}
