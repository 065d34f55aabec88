// Access & sign-up: how people join, which addresses may, and the role they get.
import { useCallback, useEffect, useRef, useState } from 'react';
import { server_request } from '../../team-server/serverRequest';
import { Field } from '../../ui/Field';
import { ROLES, role_label } from './peopleRules';
import type { TabProps } from './tabProps';

interface Company {
  signup_mode: string;
  signup_domains: string;
  signup_role: string;
}

const MODES = [
  [
    'approval',
    'Anyone can apply, admin approves',
    'Safest default. New people wait in Pending until you approve them.',
  ],
  ['open', 'Anyone can join immediately', 'Only sensible on a private network you fully control.'],
  ['closed', 'Only administrators can add people', 'Sign up is switched off entirely.'],
] as const;

function normalise(raw: unknown): Company {
  const r = (raw ?? {}) as Record<string, unknown>;
  return {
    signup_mode: typeof r.signup_mode === 'string' ? r.signup_mode : 'approval',
    signup_domains: typeof r.signup_domains === 'string' ? r.signup_domains : '',
    signup_role: typeof r.signup_role === 'string' ? r.signup_role : 'member',
  };
}

export function SignupTab({ setError }: TabProps) {
  const [company, setCompany] = useState<Company | null>(null);
  const [domains, setDomains] = useState('');
  const [saved, setSaved] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const load = useCallback(
    () =>
      server_request('GET', '/api/company').then(
        (raw) => {
          const c = normalise(raw);
          setCompany(c);
          setDomains(c.signup_domains);
        },
        () => setError('Could not load sign-up settings.'),
      ),
    [setError],
  );
  useEffect(() => {
    void load();
    return () => clearTimeout(timer.current);
  }, [load]);

  async function save(body: Partial<Company>, done: string) {
    try {
      await server_request('PATCH', '/api/company', body);
      await load();
      setSaved(done);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setSaved(''), 2500);
    } catch {
      setError('Could not save that setting.');
    }
  }

  if (!company) return <p className="ui-dim">Loading…</p>;
  return (
    <>
      {saved && (
        <p className="ui-note ui-note-ok" role="status">
          {saved}
        </p>
      )}
      <div className="ui-card ui-card-pad">
        <h3>How people join this server</h3>
        <p className="ui-dim">
          This applies to everyone. The server enforces it on every sign-up request — hiding the
          form in the app is convenience, not the rule.
        </p>
        {MODES.map(([value, label, hint]) => (
          <label key={value} className="admin-radio">
            <input
              type="radio"
              name="signup_mode"
              checked={company.signup_mode === value}
              onChange={() => void save({ signup_mode: value }, 'Sign-up mode saved')}
            />
            <span>
              <b>{label}</b>
              <span className="ui-hint"> {hint}</span>
            </span>
          </label>
        ))}
        {company.signup_mode === 'open' && (
          <p className="ui-note ui-note-error">
            Anyone who can reach this server’s address can create a working account without
            approval. Only sensible on a private network or VPN that you control.
          </p>
        )}
        {company.signup_mode === 'closed' && (
          <p className="ui-dim">Sign up is switched off. Add people yourself on the People tab.</p>
        )}
      </div>
      <div className="ui-card ui-card-pad ui-form">
        <h3>Restrict by email domain</h3>
        <Field
          label="Allowed domains"
          placeholder="anyone"
          hint="Optional. Separate domains with commas; leave empty to accept any address."
          value={domains}
          onValue={setDomains}
          onBlur={() => {
            if (domains !== company.signup_domains) {
              void save({ signup_domains: domains.trim() }, 'Domains saved');
            }
          }}
        />
      </div>
      <div className="ui-card ui-card-pad">
        <h3>What a new person gets</h3>
        <p className="ui-dim">
          The company role given to someone who signs up themselves. Keep this as low as your team
          can work with — you can always raise an individual afterwards on the People tab.
        </p>
        <label>
          Role on joining{' '}
          <select
            value={company.signup_role}
            onChange={(e) => void save({ signup_role: e.target.value }, 'Joining role saved')}
          >
            {ROLES.map((r) => (
              <option key={r} value={r}>
                {role_label(r)}
              </option>
            ))}
          </select>
        </label>
        {(company.signup_role === 'admin' || company.signup_role === 'owner') && (
          <p className="ui-note ui-note-error">
            Everyone who joins will be an administrator, with access to this screen and to every
            project. That is almost certainly not what you want.
          </p>
        )}
      </div>
    </>
  );
}
