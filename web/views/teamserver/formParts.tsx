// The small pieces the team pages share: a failure's text and the role pill.

/** A failure's text, or the form's own sentence when it carries none. */
export function message_of(e: unknown, fallback: string): string {
  const text = e instanceof Error ? e.message : '';
  return text || fallback;
}

/** A team role; an empty one looks like the least. */
export function RolePill({ role }: { role: string }) {
  return <span className={'ui-pill role-' + (role || 'viewer')}>{role}</span>;
}
