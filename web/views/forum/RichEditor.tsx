// The forum's rich-text editor: an editable area with a small toolbar. What it loads passes the
// sanitiser first; a paste brings plain text only; Ctrl or Cmd+Enter submits.
import {
  forwardRef,
  useEffect,
  useImperativeHandle,
  useRef,
  type ClipboardEvent,
  type KeyboardEvent,
} from 'react';
import { richTextToPlain, sanitiseHtml } from '../../board/richText';

export interface RichEditorHandle {
  html(): string;
  clear(): void;
  focus(): void;
}

const SIZES = [
  ['1', 'Small'],
  ['3', 'Normal'],
  ['5', 'Large'],
  ['7', 'Huge'],
] as const;

const BUTTONS = [
  { command: 'bold', label: 'B', title: 'Bold (Ctrl+B)', className: 'fe-b' },
  { command: 'italic', label: 'I', title: 'Italic (Ctrl+I)', className: 'fe-i' },
  { command: 'underline', label: 'U', title: 'Underline (Ctrl+U)', className: 'fe-u' },
  { command: 'strikeThrough', label: 'S', title: 'Strikethrough', className: 'fe-s' },
  { command: 'insertUnorderedList', label: '•', title: 'Bulleted list', className: '' },
  { command: 'insertOrderedList', label: '1.', title: 'Numbered list', className: '' },
] as const;

const KEYS: Record<string, string> = { b: 'bold', i: 'italic', u: 'underline' };

function run(command: string, value?: string): void {
  document.execCommand(command, false, value);
}

export const RichEditor = forwardRef<
  RichEditorHandle,
  {
    initialHtml?: string;
    placeholder: string;
    label: string;
    /** Called with the editor's plain text after every change. */
    onText?: (text: string) => void;
    onSubmit?: () => void;
    autoFocus?: boolean;
  }
>(function RichEditor({ initialHtml, placeholder, label, onText, onSubmit, autoFocus }, ref) {
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = area.current;
    if (!el) return;
    el.innerHTML = sanitiseHtml(initialHtml ?? '');
    onText?.(richTextToPlain(el.innerHTML));
    if (autoFocus) el.focus();
    // Loaded once: later changes belong to the person typing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useImperativeHandle(ref, () => ({
    html: () => area.current?.innerHTML ?? '',
    clear: () => {
      if (area.current) area.current.innerHTML = '';
      onText?.('');
    },
    focus: () => area.current?.focus(),
  }));

  const changed = () => onText?.(richTextToPlain(area.current?.innerHTML ?? ''));

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const mod = e.ctrlKey || e.metaKey;
    if (!mod) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      onSubmit?.();
      return;
    }
    const command = KEYS[e.key.toLowerCase()];
    if (command) {
      e.preventDefault();
      run(command);
      changed();
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLDivElement>) => {
    e.preventDefault();
    run('insertText', e.clipboardData.getData('text/plain'));
    changed();
  };

  return (
    <div className="fe">
      <div className="fe-bar" role="toolbar" aria-label="Formatting">
        {BUTTONS.map((b) => (
          <button
            key={b.command}
            type="button"
            className={'fe-btn ' + b.className}
            title={b.title}
            aria-label={b.title}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => {
              run(b.command);
              changed();
            }}
          >
            {b.label}
          </button>
        ))}
        <select
          className="fe-size"
          aria-label="Text size"
          value="3"
          onMouseDown={() => area.current?.focus()}
          onChange={(e) => {
            area.current?.focus();
            run('fontSize', e.target.value);
            changed();
          }}
        >
          {SIZES.map(([v, name]) => (
            <option key={v} value={v}>
              {name}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="fe-btn"
          title="Clear formatting"
          aria-label="Clear formatting"
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => {
            run('removeFormat');
            changed();
          }}
        >
          Tx
        </button>
      </div>
      <div
        ref={area}
        className="fe-area"
        contentEditable
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-label={label}
        data-placeholder={placeholder}
        onInput={changed}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
      />
    </div>
  );
});
