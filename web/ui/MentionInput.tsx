// The text field with @-mention offers that chat, the chat dock and comments share. While people
// are offered, the arrow keys move through them and Enter or Tab picks one (so a half-typed name
// is never sent); a pick by mouse keeps the focus in the field. Either way the caret lands just
// after the inserted name, so typing goes on where it left off.
import { useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from 'react';
import { Avatar } from './Avatar';
import { mentionAt, mentionOffers, pickMention, type Mentionable } from './mentionText';

export interface MentionPerson extends Mentionable {
  avatar?: string | null;
}

export function MentionInput<T extends MentionPerson>(props: {
  value: string;
  onChange: (text: string) => void;
  people: T[];
  /** Left out of the offers. */
  me?: string;
  onPick: (person: T) => void;
  /** Called on Enter (`enter`) or on Ctrl+Enter and Cmd+Enter (`mod-enter`). */
  onSubmit: () => void;
  submitOn: 'enter' | 'mod-enter';
  /** Called when an "@" starts being completed (the people may be loaded then). */
  onMentioning?: () => void;
  /** Whether the offers open above the field (composers at the foot of a pane) or below it. */
  place?: 'above' | 'below';
  className?: string;
  placeholder?: string;
  label?: string;
  disabled?: boolean;
  rows?: number;
  inputRef?: Ref<HTMLTextAreaElement>;
}) {
  const { value, onChange, onPick } = props;
  const box = useRef<HTMLTextAreaElement | null>(null);
  const [caret, setCaret] = useState(value.length);
  const [active, setActive] = useState(0);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const placeCaret = useRef<number | null>(null);
  useImperativeHandle(props.inputRef, () => box.current!, []);

  // The caret can only be trusted while the field has it; otherwise it is the end of the text.
  const at = mentionAt(value, Math.min(caret, value.length));
  const offers =
    at && dismissed !== value ? mentionOffers(props.people, props.me ?? '', at.query) : [];
  const shown = offers.length > 0;
  const current = Math.min(active, Math.max(0, offers.length - 1));

  useLayoutEffect(() => {
    const el = box.current;
    const c = placeCaret.current;
    if (!el || c === null) return;
    placeCaret.current = null;
    el.focus();
    el.setSelectionRange(c, c);
  });

  const readCaret = () => {
    const el = box.current;
    if (el) setCaret(el.selectionStart ?? el.value.length);
  };

  const pick = (p: T) => {
    if (!at) return;
    const next = pickMention(value, Math.min(caret, value.length), at.at, p.name);
    placeCaret.current = next.caret;
    setCaret(next.caret);
    setActive(0);
    onChange(next.text);
    onPick(p);
  };

  const list = shown ? (
    <ul
      className={'mention-offers popup-surface mention-' + (props.place ?? 'above')}
      role="listbox"
      aria-label="People to mention"
    >
      {offers.map((p, i) => (
        <li key={p.id} role="option" aria-selected={i === current}>
          <button
            type="button"
            tabIndex={-1}
            className={i === current ? 'mention-offer active' : 'mention-offer'}
            onMouseDown={(e) => e.preventDefault()}
            onMouseEnter={() => setActive(i)}
            onClick={() => pick(p)}
          >
            <Avatar name={p.name} id={p.id} src={p.avatar ?? undefined} size={20} />
            <span className="mention-name">{p.name}</span>
            {p.email ? <span className="mention-email">{p.email}</span> : null}
          </button>
        </li>
      ))}
    </ul>
  ) : null;

  return (
    <div className="mention-input">
      <textarea
        ref={box}
        className={props.className}
        rows={props.rows ?? 1}
        placeholder={props.placeholder}
        aria-label={props.label}
        disabled={props.disabled}
        value={value}
        onChange={(e) => {
          const text = e.target.value;
          const c = e.target.selectionStart ?? text.length;
          setCaret(c);
          setActive(0);
          if (props.onMentioning && mentionAt(text, c)) props.onMentioning();
          onChange(text);
        }}
        onSelect={readCaret}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing) return;
          if (shown) {
            if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
              e.preventDefault();
              const step = e.key === 'ArrowDown' ? 1 : offers.length - 1;
              setActive((current + step) % offers.length);
              return;
            }
            if ((e.key === 'Enter' && !e.shiftKey) || e.key === 'Tab') {
              e.preventDefault();
              pick(offers[current]);
              return;
            }
            if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              setDismissed(value);
              return;
            }
          }
          if (e.key !== 'Enter') return;
          const mod = e.ctrlKey || e.metaKey;
          if (props.submitOn === 'enter' ? !e.shiftKey && !mod : mod) {
            e.preventDefault();
            props.onSubmit();
          }
        }}
      />
      {list}
    </div>
  );
}
