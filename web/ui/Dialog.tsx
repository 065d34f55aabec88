// Every modal question goes through one queue, shown one request at a time by a single host.
import {
  useEffect,
  useRef,
  useState,
  type FormEvent,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { create } from 'zustand';
import { todayIsoDay } from '../board/types';
import { Icon } from './Icon';
import { ModalLayer } from './ModalLayer';

export type Tone = 'info' | 'ok' | 'error';

export interface PromptOptions {
  label?: string;
  placeholder?: string;
  body?: string;
  secret?: boolean;
  danger?: boolean;
  confirmText?: string;
}
export interface ConfirmOptions {
  body?: string;
  confirmText?: string;
  danger?: boolean;
}
export interface NoticeOptions {
  body?: string;
  tone?: Tone;
  confirmText?: string;
}
export interface ChoiceOption {
  id: string;
  name: string;
  icon?: string;
  blurb?: string;
  meta?: string;
}
export interface NewProjectRequest {
  templates?: { id: string; name: string; blurb?: string; icon?: string; meta?: string }[];
  folders?: { id: string; name: string }[];
  space?: string;
  folder?: string;
  visibility?: boolean;
  value?: string;
}
export type Visibility = 'private' | 'workspace' | 'company';
export interface NewProject {
  name: string;
  description: string;
  template: string;
  folder: string;
  start: string;
  color: string;
  visibility?: Visibility;
}

type Req =
  | ({
      kind: 'prompt';
      title: string;
      value: string;
      resolve: (v: string | null) => void;
    } & PromptOptions)
  | ({ kind: 'confirm'; title: string; resolve: (v: boolean) => void } & ConfirmOptions)
  | ({ kind: 'notice'; title: string; resolve: (v: true) => void } & NoticeOptions)
  | {
      kind: 'choice';
      title: string;
      body?: string;
      options: ChoiceOption[];
      resolve: (v: string | null) => void;
    }
  | ({ kind: 'newproj'; resolve: (v: NewProject | null) => void } & NewProjectRequest);

export type DialogRequest = Req & { key: number };

interface QueueState {
  queue: DialogRequest[];
  push(r: DialogRequest): void;
  shift(): void;
}

export const useDialogQueue = create<QueueState>()((set) => ({
  queue: [],
  push: (r) => set((s) => ({ queue: [...s.queue, r] })),
  shift: () => set((s) => ({ queue: s.queue.slice(1) })),
}));

let nextKey = 1;
function ask<T>(make: (resolve: (v: T) => void) => Req): Promise<T> {
  return new Promise<T>((resolve) => {
    useDialogQueue.getState().push({ ...make(resolve), key: nextKey++ } as DialogRequest);
  });
}

export function prompt(title: string, value = '', options: PromptOptions = {}) {
  return ask<string | null>((resolve) => ({ kind: 'prompt', title, value, ...options, resolve }));
}
export function confirm(title: string, options: ConfirmOptions = {}) {
  return ask<boolean>((resolve) => ({ kind: 'confirm', title, ...options, resolve }));
}
export function notice(title: string, options: NoticeOptions = {}) {
  return ask<true>((resolve) => ({ kind: 'notice', title, ...options, resolve }));
}
export function choice(title: string, options: ChoiceOption[], extra: { body?: string } = {}) {
  return ask<string | null>((resolve) => ({ kind: 'choice', title, options, ...extra, resolve }));
}
export function newproj(request: NewProjectRequest = {}) {
  return ask<NewProject | null>((resolve) => ({ kind: 'newproj', ...request, resolve }));
}

export const Dialog = { prompt, confirm, notice, choice, newproj };

function cancelValue(r: DialogRequest): unknown {
  if (r.kind === 'confirm') return false;
  if (r.kind === 'notice') return true;
  return null;
}

// Answer the request on screen and let the next one show.
function answer(r: DialogRequest, value: unknown): void {
  const { queue, shift } = useDialogQueue.getState();
  if (queue[0] !== r) return;
  shift();
  (r.resolve as (v: unknown) => void)(value);
}

// ---- alert while a host is mounted

let mountedHosts = 0;
let nativeAlert: ((message?: unknown) => void) | null = null;

function alertAsNotice(message?: unknown): void {
  const text = message === undefined ? '' : String(message);
  const br = text.search(/\r?\n/);
  if (br < 0) {
    void notice(text);
  } else {
    const body = text.slice(br).trim();
    void notice(text.slice(0, br), body ? { body } : {});
  }
}

// ---- host

const ICONS: Record<string, string> = {
  danger: '!',
  error: '!',
  edit: '✎',
  ok: '✓',
  info: 'i',
  ask: '?',
};

function toneOf(r: DialogRequest): string {
  if (r.kind === 'notice') return r.tone ?? 'info';
  if ((r.kind === 'confirm' || r.kind === 'prompt') && r.danger) return 'danger';
  if (r.kind === 'prompt') return 'edit';
  return 'ask';
}

export function DialogHost() {
  const current = useDialogQueue((s) => s.queue[0]);

  useEffect(() => {
    if (mountedHosts++ === 0) {
      nativeAlert = window.alert;
      window.alert = alertAsNotice;
    }
    return () => {
      if (--mountedHosts === 0 && nativeAlert) {
        window.alert = nativeAlert;
        nativeAlert = null;
      }
    };
  }, []);

  if (!current) return null;
  if (current.kind === 'newproj') return <NewProjectBox key={current.key} req={current} />;
  return <QuestionBox key={current.key} req={current} />;
}

function Backdrop({ onCancel, children }: { onCancel: () => void; children: ReactNode }) {
  return (
    <ModalLayer>
      <div
        className="dlg-backdrop"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) onCancel();
        }}
      >
        {children}
      </div>
    </ModalLayer>
  );
}

// Keys are taken at the window so that they work wherever the focus is: Escape cancels, and
// Enter answers when the box has an ok.
function useDialogKeys(cancel: () => void, ok?: () => void): void {
  const latest = useRef({ cancel, ok });
  useEffect(() => {
    latest.current = { cancel, ok };
  });
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      const { cancel, ok } = latest.current;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        cancel();
      } else if (ok && e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        e.stopPropagation();
        ok();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
}

function QuestionBox({ req }: { req: Exclude<DialogRequest, { kind: 'newproj' }> }) {
  const [text, setText] = useState(req.kind === 'prompt' ? req.value : '');
  const input = useRef<HTMLInputElement>(null);
  const cancel = () => answer(req, cancelValue(req));
  const tone = toneOf(req);

  const ok = () => {
    if (req.kind === 'prompt') {
      const t = text.trim();
      if (t) answer(req, t);
    } else if (req.kind === 'confirm' || req.kind === 'notice') {
      answer(req, true);
    }
  };

  useEffect(() => {
    if (req.kind !== 'prompt') return;
    const t = setTimeout(() => {
      input.current?.focus();
      input.current?.select();
    }, 20);
    return () => clearTimeout(t);
  }, [req.kind]);

  useDialogKeys(cancel, req.kind === 'choice' ? undefined : ok);

  const defaultOk = req.kind === 'prompt' ? 'Save' : req.kind === 'confirm' ? 'Confirm' : 'OK';
  const okText = req.kind === 'choice' ? '' : (req.confirmText ?? defaultOk);
  const alertRole = tone === 'danger' ? 'alertdialog' : 'dialog';

  return (
    <Backdrop onCancel={cancel}>
      <div
        className={`dlg dlg-${tone} dlg-kind-${req.kind}`}
        role={alertRole}
        aria-modal="true"
        aria-label={req.title}
      >
        <button type="button" className="dlg-close" aria-label="Close" onClick={cancel}>
          ×
        </button>
        <div className="dlg-head">
          <span className={`dlg-icon dlg-icon-${tone}`}>
            {tone === 'edit' ? (
              <Icon name="pencil" />
            ) : tone === 'ok' ? (
              <Icon name="check" />
            ) : (
              ICONS[tone]
            )}
          </span>
          <h2 className="dlg-title" title={req.title}>
            {req.title}
          </h2>
        </div>
        {req.kind !== 'choice' && req.body ? <p className="dlg-body">{req.body}</p> : null}
        {req.kind === 'prompt' ? (
          <label className="dlg-field">
            {req.label ? <span className="dlg-label">{req.label}</span> : null}
            <input
              ref={input}
              type={req.secret ? 'password' : 'text'}
              spellCheck={req.secret ? false : undefined}
              value={text}
              placeholder={req.placeholder}
              onChange={(e) => setText(e.target.value)}
            />
          </label>
        ) : null}
        {req.kind === 'choice' ? (
          <>
            {req.body ? <p className="dlg-body">{req.body}</p> : null}
            <div className="dlg-choices">
              {req.options.map((o) => (
                <button
                  type="button"
                  key={o.id}
                  className={o.id === 'blank' ? 'dlg-choice dlg-choice-blank' : 'dlg-choice'}
                  onClick={() => answer(req, o.id)}
                >
                  {o.icon ? <span className="dlg-choice-icon">{o.icon}</span> : null}
                  <span className="dlg-choice-name">{o.name}</span>
                  {o.blurb ? <span className="dlg-choice-blurb">{o.blurb}</span> : null}
                  {o.meta ? <span className="dlg-choice-meta">{o.meta}</span> : null}
                </button>
              ))}
            </div>
          </>
        ) : null}
        <div className="dlg-actions">
          {req.kind !== 'notice' ? (
            <button type="button" className="btn" onClick={cancel}>
              Cancel
            </button>
          ) : null}
          {req.kind !== 'choice' ? (
            <button
              type="button"
              className={tone === 'danger' ? 'btn btn-danger' : 'btn btn-primary'}
              disabled={req.kind === 'prompt' && text.trim() === ''}
              onClick={ok}
            >
              {okText}
            </button>
          ) : null}
        </div>
      </div>
    </Backdrop>
  );
}

const PROJECT_COLOURS = [
  '#22c55e',
  '#3b82f6',
  '#a855f7',
  '#f59e0b',
  '#ef4444',
  '#14b8a6',
  '#ec4899',
  '#6366f1',
  '#84cc16',
  '#f97316',
];

const VISIBILITY: [Visibility, string][] = [
  ['private', 'Private — only you and people you invite'],
  ['workspace', 'Workspace — everyone in this space can read it'],
  ['company', 'Everyone — anyone in the company can read it'],
];

function firstTemplate(templates: NewProjectRequest['templates']): string {
  const list = templates ?? [];
  return (list.find((t) => /tracker/i.test(t.name)) ?? list[0])?.id ?? 'blank';
}

function NewProjectBox({ req }: { req: Extract<DialogRequest, { kind: 'newproj' }> }) {
  const [template, setTemplate] = useState(() => firstTemplate(req.templates));
  const [name, setName] = useState(req.value ?? '');
  const [description, setDescription] = useState('');
  const [folder, setFolder] = useState(req.folder ?? '');
  const [start, setStart] = useState(() => todayIsoDay());
  const [color, setColor] = useState(
    () => PROJECT_COLOURS[Math.floor(Math.random() * PROJECT_COLOURS.length)],
  );
  const [visibility, setVisibility] = useState<Visibility>('private');
  const [nameMissing, setNameMissing] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const cancel = () => answer(req, null);

  useEffect(() => {
    const t = setTimeout(() => nameRef.current?.focus(), 30);
    return () => clearTimeout(t);
  }, []);

  useDialogKeys(cancel);

  const submit = (e?: FormEvent) => {
    e?.preventDefault();
    if (!name.trim()) {
      setNameMissing(true);
      nameRef.current?.focus();
      return;
    }
    const out: NewProject = {
      name: name.trim(),
      description: description.trim(),
      template,
      folder,
      start,
      color,
    };
    if (req.visibility) out.visibility = visibility;
    answer(req, out);
  };

  const enterSubmits = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) submit(e);
  };

  return (
    <Backdrop onCancel={cancel}>
      <form
        className="dlg dlg-newproj"
        role="dialog"
        aria-modal="true"
        aria-label="New project"
        onSubmit={submit}
      >
        <button type="button" className="dlg-close" aria-label="Close" onClick={cancel}>
          ×
        </button>
        <h2 className="dlg-title">New project</h2>
        {req.templates && req.templates.length > 0 ? (
          <div className="np-templates">
            {req.templates.map((t) => (
              <button
                type="button"
                key={t.id}
                className={t.id === template ? 'np-template selected' : 'np-template'}
                aria-pressed={t.id === template}
                onClick={() => setTemplate(t.id)}
              >
                <span className="np-template-name">
                  {t.icon ? <span className="np-template-icon">{t.icon}</span> : null}
                  {t.name}
                </span>
                {t.blurb ? <span className="np-template-blurb">{t.blurb}</span> : null}
                {t.meta ? <span className="np-template-meta">{t.meta}</span> : null}
              </button>
            ))}
          </div>
        ) : null}
        <label className={nameMissing ? 'dlg-field invalid' : 'dlg-field'}>
          <span className="dlg-label">Project name</span>
          <input
            ref={nameRef}
            value={name}
            placeholder="e.g. Office refurbishment"
            aria-invalid={nameMissing}
            onChange={(e) => {
              setName(e.target.value);
              if (e.target.value.trim()) setNameMissing(false);
            }}
            onKeyDown={enterSubmits}
          />
        </label>
        <label className="dlg-field">
          <span className="dlg-label">Description</span>
          <input
            value={description}
            placeholder="One line about the project (optional)"
            onChange={(e) => setDescription(e.target.value)}
            onKeyDown={enterSubmits}
          />
        </label>
        <label className="dlg-field">
          <span className="dlg-label">Space</span>
          <input value={req.space ?? ''} readOnly />
        </label>
        <label className="dlg-field">
          <span className="dlg-label">Folder</span>
          <select value={folder} onChange={(e) => setFolder(e.target.value)}>
            <option value="">No folder</option>
            {(req.folders ?? []).map((f) => (
              <option key={f.id} value={f.id}>
                {f.name}
              </option>
            ))}
          </select>
        </label>
        <label className="dlg-field">
          <span className="dlg-label">Start date</span>
          <input
            type="date"
            value={start}
            onChange={(e) => setStart(e.target.value)}
            onKeyDown={enterSubmits}
          />
        </label>
        <div className="dlg-field">
          <span className="dlg-label">Colour</span>
          <div className="np-colours">
            {PROJECT_COLOURS.map((c) => (
              <button
                type="button"
                key={c}
                className={c === color ? 'np-colour selected' : 'np-colour'}
                style={{ background: c }}
                aria-label={c}
                aria-pressed={c === color}
                onClick={() => setColor(c)}
              />
            ))}
          </div>
        </div>
        {req.visibility ? (
          <fieldset className="dlg-field">
            <legend className="dlg-label">Who can see it</legend>
            {VISIBILITY.map(([v, label]) => (
              <label key={v} className="np-visibility">
                <input
                  type="radio"
                  name="np-visibility"
                  value={v}
                  checked={visibility === v}
                  onChange={() => setVisibility(v)}
                />
                {label}
              </label>
            ))}
          </fieldset>
        ) : null}
        <div className="dlg-actions">
          <button type="button" className="btn" onClick={cancel}>
            Cancel
          </button>
          <button type="submit" className="btn btn-primary">
            Create project
          </button>
        </div>
      </form>
    </Backdrop>
  );
}
