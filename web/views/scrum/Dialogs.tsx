// The scrum screens' own modal: a form, a confirmation or a notice, one at a time, each
// answered through a promise. Escape, a click outside and Cancel answer nothing.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { create } from 'zustand';
import { ModalLayer } from '../../ui/ModalLayer';

export interface FormField {
  key: string;
  label: string;
  type: 'text' | 'textarea' | 'select' | 'number';
  value?: string;
  placeholder?: string;
  required?: boolean;
  hint?: string;
  options?: { value: string; label: string }[];
  min?: number;
  max?: number;
}

type Spec =
  | { kind: 'form'; title: string; fields: FormField[]; confirm?: string }
  | {
      kind: 'confirm';
      title: string;
      text: string;
      bullets?: string[];
      danger?: boolean;
      confirm?: string;
    }
  | { kind: 'notice'; title: string; text: string };

type Open = Spec & { resolve: (v: unknown) => void };

const useDialog = create<{ req: Open | null }>(() => ({ req: null }));

function open<T>(spec: Spec): Promise<T> {
  return new Promise((resolve) => {
    const old = useDialog.getState().req;
    if (old) old.resolve(old.kind === 'confirm' ? false : null);
    useDialog.setState({ req: { ...spec, resolve: resolve as (v: unknown) => void } });
  });
}

export const askForm = (title: string, fields: FormField[], confirm?: string) =>
  open<Record<string, string> | null>({ kind: 'form', title, fields, confirm });

export const askConfirm = (
  title: string,
  text: string,
  opts: { bullets?: string[]; danger?: boolean; confirm?: string } = {},
) => open<boolean>({ kind: 'confirm', title, text, ...opts });

export const showNotice = (title: string, text: string) =>
  open<null>({ kind: 'notice', title, text });

export const scrumDialogOpen = () => useDialog.getState().req !== null;

/** Closes any open dialog with no answer; for leaving the view. */
export function dismissScrumDialog(): void {
  const req = useDialog.getState().req;
  if (!req) return;
  useDialog.setState({ req: null });
  req.resolve(req.kind === 'confirm' ? false : null);
}

function answer(v: unknown): void {
  const req = useDialog.getState().req;
  if (!req) return;
  useDialog.setState({ req: null });
  req.resolve(v);
}

export function Modal(props: {
  title: string;
  className?: string;
  onClose: () => void;
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector<HTMLElement>('input, textarea, select, button.btn-primary')?.focus();
  }, []);
  return (
    <ModalLayer>
      <div
        className="dlg-backdrop"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) props.onClose();
        }}
      >
        <div
          ref={box}
          className={`dlg scrum-dlg ${props.className ?? ''}`}
          role="dialog"
          aria-modal="true"
          aria-label={props.title}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.stopPropagation();
              props.onClose();
            }
          }}
        >
          <h3 className="dlg-title">{props.title}</h3>
          {props.children}
        </div>
      </div>
    </ModalLayer>
  );
}

function FormBody({ req }: { req: Extract<Open, { kind: 'form' }> }) {
  const [values, setValues] = useState<Record<string, string>>(() =>
    Object.fromEntries(req.fields.map((f) => [f.key, f.value ?? ''])),
  );
  const missing = req.fields
    .filter((f) => f.required && !values[f.key]?.trim())
    .map((f) => f.label);
  const submit = () => {
    if (missing.length === 0) answer(values);
  };
  const onKey = (e: KeyboardEvent) => {
    const t = e.target;
    // A focused button answers by its own click; a text area takes Enter as a new line.
    if (t instanceof HTMLTextAreaElement || t instanceof HTMLButtonElement) return;
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      submit();
    }
  };
  return (
    <div onKeyDown={onKey}>
      {req.fields.map((f) => {
        const set = (v: string) => setValues((old) => ({ ...old, [f.key]: v }));
        const common = {
          id: `scrum-f-${f.key}`,
          value: values[f.key],
          placeholder: f.placeholder,
        };
        return (
          <label key={f.key} className="dlg-field" htmlFor={common.id}>
            <span className="dlg-label">{f.label}</span>
            {f.type === 'textarea' ? (
              <textarea {...common} rows={3} onChange={(e) => set(e.target.value)} />
            ) : f.type === 'select' ? (
              <select {...common} onChange={(e) => set(e.target.value)}>
                {(f.options ?? []).map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.label}
                  </option>
                ))}
              </select>
            ) : (
              <input
                {...common}
                type={f.type}
                min={f.min}
                max={f.max}
                onChange={(e) => set(e.target.value)}
              />
            )}
            {f.hint ? <span className="scrum-hint">{f.hint}</span> : null}
          </label>
        );
      })}
      <div className="dlg-actions">
        <button type="button" className="btn" onClick={() => answer(null)}>
          Cancel
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={missing.length > 0}
          title={missing.length ? `Still needed: ${missing.join(', ')}` : undefined}
          onClick={submit}
        >
          {req.confirm ?? 'Save'}
        </button>
      </div>
    </div>
  );
}

export function ScrumDialogHost() {
  const req = useDialog((s) => s.req);
  useEffect(() => () => dismissScrumDialog(), []);
  if (!req) return null;
  const none = req.kind === 'confirm' ? false : null;
  return (
    <Modal title={req.title} onClose={() => answer(none)}>
      {req.kind === 'form' ? <FormBody key={req.title} req={req} /> : null}
      {req.kind === 'confirm' ? (
        <div
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !(e.target instanceof HTMLButtonElement)) answer(true);
          }}
        >
          <p className="dlg-body">{req.text}</p>
          {req.bullets?.length ? (
            <ul className="scrum-bullets">
              {req.bullets.map((b) => (
                <li key={b}>{b}</li>
              ))}
            </ul>
          ) : null}
          <div className="dlg-actions">
            <button type="button" className="btn" onClick={() => answer(false)}>
              Cancel
            </button>
            <button
              type="button"
              className={req.danger ? 'btn btn-danger' : 'btn btn-primary'}
              onClick={() => answer(true)}
            >
              {req.confirm ?? 'Confirm'}
            </button>
          </div>
        </div>
      ) : null}
      {req.kind === 'notice' ? (
        <div>
          <p className="dlg-body">{req.text}</p>
          <div className="dlg-actions">
            <button type="button" className="btn btn-primary" onClick={() => answer(null)}>
              OK
            </button>
          </div>
        </div>
      ) : null}
    </Modal>
  );
}
