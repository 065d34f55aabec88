// "Add item" and "Add card": a button that turns into a name field, focused before the click
// returns so no keystroke is lost. Enter adds and keeps the field open for the next name;
// Escape, or leaving an empty field, adds nothing.
import { type ReactNode, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { cleanName } from '../table/logic';

export function AddField({
  label,
  fieldLabel,
  onAdd,
  className,
  icon,
}: {
  /** The button's text. */
  label: string;
  /** The field's accessible name and placeholder. */
  fieldLabel: string;
  onAdd: (name: string) => void | Promise<unknown>;
  className?: string;
  icon?: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const input = useRef<HTMLInputElement>(null);
  // The text as typed, read by handlers that run before the next render.
  const typed = useRef('');

  const start = () => {
    flushSync(() => setOpen(true));
    input.current?.focus();
  };
  const type = (t: string) => {
    typed.current = t;
    setText(t);
  };
  const add = () => {
    const name = cleanName(typed.current);
    type('');
    if (name !== '') void onAdd(name);
  };
  const close = () => {
    type('');
    setOpen(false);
  };

  if (!open) {
    return (
      <button type="button" className={className} onClick={start}>
        {icon}
        {label}
      </button>
    );
  }
  return (
    <input
      ref={input}
      className={className ? `${className} add-field` : 'add-field'}
      aria-label={fieldLabel}
      placeholder={fieldLabel}
      value={text}
      onChange={(e) => type(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          add();
        } else if (e.key === 'Escape') {
          e.preventDefault();
          close();
        }
      }}
      onBlur={() => {
        add();
        close();
      }}
    />
  );
}
