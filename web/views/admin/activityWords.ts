// The activity log's recorded actions as sentences an administrator reads: what was done, to whom
// or what, in the words the other tabs use. The codes stay in the CSV export for auditors.

export interface AuditEvent {
  ts: number | null;
  action: string;
  target: string;
  detail: string;
  /** Who did it: their name, else their e-mail; empty when the account is gone. */
  actor: string;
}

const SIGNUP_MODES: Record<string, string> = {
  approval: 'anyone can apply, an administrator approves',
  open: 'anyone can join immediately',
  closed: 'only administrators can add people',
};

const BRANDING: Record<string, string> = {
  logo_dark: 'company logo for dark themes',
  logo_light: 'company logo for light themes',
  icon: 'collapsed icon',
};

const quoted = (s: string) => '“' + s + '”';
const anRole = (role: string) => (/^[aeiou]/i.test(role) ? 'an ' : 'a ') + role;
const whose = (who: string) => (who ? who + '’s' : 'someone’s');

// A list stored as its JSON text reads as its items.
function listText(detail: string): string {
  try {
    const v: unknown = JSON.parse(detail);
    if (Array.isArray(v)) return v.map(String).join(', ');
    if (typeof v === 'string') return v;
  } catch {
    // plain text already
  }
  return detail;
}

function reason(detail: string): string {
  return detail ? ', saying ' + quoted(detail) : '';
}

/** What an event did, as a sentence without its actor. */
export function activitySentence(e: Pick<AuditEvent, 'action' | 'target' | 'detail'>): string {
  const { action, target: t, detail: d } = e;
  switch (action) {
    case 'user.add':
      return 'Added ' + t + (d ? ' as ' + anRole(d) : '');
    case 'user.role': {
      const [from, to] = d.split('→').map((x) => x.trim());
      return to
        ? 'Changed ' + whose(t) + ' role from ' + from + ' to ' + to
        : 'Changed ' + whose(t) + ' role';
    }
    case 'user.suspend':
      return 'Suspended ' + t;
    case 'user.reactivate':
      return 'Reactivated ' + t;
    case 'user.approve':
      return 'Approved ' + whose(t) + ' sign-up' + (d ? ' as ' + anRole(d) : '');
    case 'user.reject':
      return 'Turned down ' + whose(t) + ' sign-up';
    case 'user.reset_password':
      return 'Reset ' + whose(t) + ' password';
    case 'user.remove':
      return 'Removed ' + t + reason(d);
    case 'user.remove_and_ban':
      return 'Removed ' + t + ' and kept the address out' + reason(d);
    case 'ban.lift':
      return 'Let ' + t + ' sign up again';
    case 'user.export':
      return 'Exported ' + whose(t) + ' personal data';
    case 'company.signup_mode':
      return 'Set sign-up to: ' + (SIGNUP_MODES[d] ?? d);
    case 'company.signup_domains': {
      const list = listText(d);
      return list
        ? 'Set the addresses that may sign up to ' + list
        : 'Let addresses of any domain sign up';
    }
    case 'company.signup_role':
      return 'Set the role of new sign-ups to ' + d;
    case 'company.mfa_required':
      return d === 'on'
        ? 'Required a second sign-in step from everyone'
        : 'Stopped requiring a second sign-in step';
    case 'workspace.owner':
      return 'Made ' + d + ' the owner of the workspace ' + quoted(t);
    case 'workspace.delete':
      return 'Deleted the workspace ' + quoted(t) + (d ? ' with its ' + d : '');
    case 'board.transfer':
      return 'Handed the project ' + quoted(t) + ' to ' + d;
    case 'board.delete':
      return 'Deleted the project ' + quoted(t);
    case 'checkout.force_release': {
      const at = d.indexOf(': ');
      return at < 0
        ? 'Force-released the check-out of ' + quoted(t)
        : 'Force-released ' +
            whose(d.slice(0, at)) +
            ' check-out of ' +
            quoted(t) +
            reason(d.slice(at + 2));
    }
    case 'backup.run':
      return 'Ran a backup';
    case 'delivery.email':
      return 'Set the mail server to ' + t;
    case 'delivery.email.clear':
      return 'Removed the mail server settings';
    case 'device.rename':
      return 'Renamed a computer to ' + quoted(d);
    case 'device.revoke':
      return 'Removed a computer’s access';
    case 'device.wipe':
      return 'Asked a computer to wipe its offline copy';
  }
  if (action.startsWith('branding.')) {
    const field = action.slice('branding.'.length);
    if (field === 'name')
      return d ? 'Renamed the company to ' + quoted(d) : 'Cleared the company name';
    const what = BRANDING[field] ?? field;
    return d === 'default' ? 'Went back to the built-in ' + what : 'Uploaded a ' + what;
  }
  // An action this program has no words for yet: its code and what it named.
  return [action, t, d].filter(Boolean).join(' · ');
}

export function actorText(actor: string): string {
  return actor || 'A former member';
}
