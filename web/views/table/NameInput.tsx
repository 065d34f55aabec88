// The text box that renames a row or a group in place: Enter or leaving it saves, Escape drops.
import { useRef, useState, type CSSProperties } from 'react';

export function NameInput({
  initial,
  clean,
  onSave,
  onDone,
  label,
  className,
  style,
}: {
  initial: string;
  /** The saved form of the text; an empty or unchanged result is not saved. */
  clean: (text: string) => string;
  onSave: (text: string) => void;
  onDone: () => void;
  label: string;
  className?: string;
  style?: CSSProperties;
}) {
  const [text, setText] = useState(initial);
  // Escape and the blur that follows it must not finish twice.
  const done = useRef(false);
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    const next = clean(text);
    if (save && next !== '' && next !== initial) onSave(next);
    onDone();
  };
  return (
    <input
      className={className}
      aria-label={label}
      autoFocus
      value={text}
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => finish(true)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(true);
        else if (e.key === 'Escape') finish(false);
      }}
      style={style}
    />
  );
}
