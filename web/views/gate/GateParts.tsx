// Pieces every gate screen draws: the card, a labelled field and the error note.
import { useId, type InputHTMLAttributes, type ReactNode } from 'react';
import './gate.css';

export function GateCard({ children, wide }: { children: ReactNode; wide?: boolean }) {
  return (
    <div className="gate-page">
      <section className={'ui-card gate-card' + (wide ? ' gate-card-wide' : '')}>
        <p className="gate-brand">Velora</p>
        {children}
      </section>
    </div>
  );
}

type FieldProps = {
  label: ReactNode;
  hint?: ReactNode;
  value: string;
  onValue: (value: string) => void;
} & Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange'>;

export function Field({ label, hint, value, onValue, ...input }: FieldProps) {
  const id = useId();
  return (
    <div className="dlg-field">
      <label className="dlg-label" htmlFor={id}>
        {label}
      </label>
      <input {...input} id={id} value={value} onChange={(e) => onValue(e.target.value)} />
      {hint ? <span className="gate-hint">{hint}</span> : null}
    </div>
  );
}

export function ErrorNote({ text, lead }: { text: string; lead?: string }) {
  if (!text) return null;
  return (
    <div className="ui-note ui-note-error" role="alert">
      {lead ? <b>{lead}</b> : null}
      {text}
    </div>
  );
}
