// The small pieces the team pages share: a labelled field, a failure's text, the role pill.
import { useId, type InputHTMLAttributes, type ReactNode } from 'react';

export function Field({
  label,
  optional,
  hint,
  ...input
}: {
  label: string;
  optional?: boolean;
  hint?: ReactNode;
} & InputHTMLAttributes<HTMLInputElement>) {
  const id = useId();
  return (
    <div className="ui-label">
      <label htmlFor={id}>
        {label}
        {optional && <span className="ui-optional"> (optional)</span>}
      </label>
      <input {...input} id={id} />
      {hint && <span className="ui-hint">{hint}</span>}
    </div>
  );
}

/** A failure's text, or the form's own sentence when it carries none. */
export function message_of(e: unknown, fallback: string): string {
  const text = e instanceof Error ? e.message : '';
  return text || fallback;
}

/** A team role; an empty one looks like the least. */
export function RolePill({ role }: { role: string }) {
  return <span className={'ui-pill role-' + (role || 'viewer')}>{role}</span>;
}
