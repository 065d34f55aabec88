// A labelled text field, the one every form draws: the label above, an optional hint below.
import { useId, type InputHTMLAttributes, type ReactNode } from 'react';

type FieldProps = {
  label: ReactNode;
  optional?: boolean;
  hint?: ReactNode;
  /** The typed text, for forms that keep it in state. */
  onValue?: (value: string) => void;
} & InputHTMLAttributes<HTMLInputElement>;

export function Field({ label, optional, hint, onValue, onChange, ...input }: FieldProps) {
  const id = useId();
  return (
    <div className="ui-label">
      <label htmlFor={id}>
        {label}
        {optional && <span className="ui-optional"> (optional)</span>}
      </label>
      <input
        {...input}
        id={id}
        onChange={(e) => {
          onChange?.(e);
          onValue?.(e.target.value);
        }}
      />
      {hint ? <span className="ui-hint">{hint}</span> : null}
    </div>
  );
}
