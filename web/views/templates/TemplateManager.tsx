// The body of the settings dialog's "Template manager" tab: built-in, company and personal
// project templates and the company's document templates, with the actions the user may take.
import { useCallback, useEffect, useState } from 'react';
import { BUILTIN_TEMPLATES } from '../../documents/templates';
import { errorText } from '../../ipc/ipc';
import { is_signed_in } from '../../team-server/serverTransport';
import { confirm, notice } from '../../ui/Dialog';
import { BUILTIN_KEYS, builtinProjectTemplates } from './builtins';
import {
  deleteDocTemplate,
  deleteSavedTemplate,
  isBuiltinHidden,
  loadSavedTemplates,
  refreshTemplateStore,
  saveDocTemplate,
  setBuiltinHidden,
  setTemplateVisibility,
  startTemplateStore,
  templateStore,
  type SavedTemplate,
} from './store';
import './templates.css';

export const count = (n: number, noun: string) => `${n} ${noun}${n === 1 ? '' : 's'}`;

export function savedSubLine(t: SavedTemplate): string {
  const head = t.category ? `${t.category} · ` : '';
  const body = `${count(t.columns ?? 0, 'column')} · ${count(t.groups ?? 0, 'group')}`;
  const tail = t.scope === 'items' ? ` · ${count(t.items ?? 0, 'item')}` : ' · structure only';
  return head + body + tail;
}

// A danger confirmation: the question as its title, the rest of the sentence below it, so that
// a long name never cuts the question short.
const ask = (question: string, rest: string, confirmText: string) =>
  confirm(question, { body: rest, confirmText, danger: true });

interface DocTemplate {
  id: string;
  name: string;
  icon?: string;
  blurb?: string;
  sections?: unknown[];
  visibility?: string;
  mine?: boolean;
  can_manage?: boolean;
}

interface Row {
  key: string;
  icon: string;
  name: string;
  sub: string;
  actions: { label: string; danger?: boolean; run: () => Promise<void> }[];
}

function Section({
  title,
  rows,
  empty,
  busy,
}: {
  title: string;
  rows: Row[];
  empty: string;
  busy: string;
}) {
  return (
    <div className="tm-section">
      <h4>{title}</h4>
      {rows.length === 0 ? (
        <p className="tm-empty">{empty}</p>
      ) : (
        rows.map((r) => (
          <div key={r.key} className="tm-row">
            <span className="tm-icon">{r.icon}</span>
            <span className="tm-text">
              <b>{r.name}</b>
              <i>{r.sub}</i>
            </span>
            {r.actions.map((a) => (
              <button
                type="button"
                key={a.label}
                className={a.danger ? 'btn btn-sm btn-danger' : 'btn btn-sm'}
                disabled={busy === r.key}
                onClick={() => void a.run()}
              >
                {a.label}
              </button>
            ))}
          </div>
        ))
      )}
    </div>
  );
}

export function TemplateManager() {
  const [saved, setSaved] = useState<SavedTemplate[]>([]);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState('');
  const [, setTick] = useState(0);

  const fetchOverview = useCallback(async () => {
    const r = await loadSavedTemplates();
    setSaved(r.saved);
    setError(r.error);
  }, []);

  useEffect(() => {
    const t = setTimeout(() => {
      startTemplateStore();
      void refreshTemplateStore();
      void fetchOverview();
    }, 0);
    const onChange = () => {
      setTick((n) => n + 1);
      void fetchOverview();
    };
    window.addEventListener('velora:templates-changed', onChange);
    return () => {
      clearTimeout(t);
      window.removeEventListener('velora:templates-changed', onChange);
    };
  }, [fetchOverview]);

  // One row's action at a time; a failure is shown in a notice with the server's sentence.
  const act = (key: string, run: () => Promise<unknown>) => async () => {
    setBusy(key);
    try {
      await run();
    } catch (e) {
      await notice(errorText(e), { tone: 'error' });
    } finally {
      setBusy('');
    }
    await fetchOverview();
  };

  const publisher = templateStore.canPublish;

  // A built-in row: a publisher sees every one, with Restore or Remove; others the shown ones.
  const builtinRow = (
    kind: 'project' | 'doc',
    key: string,
    look: { icon: string; name: string; sub: string; question: string },
  ): Row => {
    const hidden = isBuiltinHidden(kind, key);
    const rowKey = `${kind === 'project' ? 'b' : 'db'}:${key}`;
    const actions: Row['actions'] = [];
    if (publisher) {
      actions.push(
        hidden
          ? { label: 'Restore', run: act(rowKey, () => setBuiltinHidden(kind, key, false)) }
          : {
              label: 'Remove',
              danger: true,
              run: async () => {
                const ok = await ask(look.question, 'You can restore it later.', 'Remove');
                if (ok) await act(rowKey, () => setBuiltinHidden(kind, key, true))();
              },
            },
      );
    }
    return {
      key: rowKey,
      icon: look.icon,
      name: look.name,
      sub: hidden ? 'Removed for everyone in the company' : look.sub,
      actions,
    };
  };
  const shown = (kind: 'project' | 'doc') => (key: string) =>
    publisher || !isBuiltinHidden(kind, key);

  const builtinRows: Row[] = BUILTIN_KEYS.filter(shown('project')).map((k) => {
    const t = builtinProjectTemplates[k];
    return builtinRow('project', k, {
      icon: t.icon,
      name: t.label,
      sub: `Built-in · ${count(t.columns.length, 'column')} · ${count(t.groups.length, 'group')}`,
      question: `Remove the built-in “${t.label}” template for everyone in the company?`,
    });
  });
  const docBuiltinRows: Row[] = BUILTIN_TEMPLATES.filter((t) => shown('doc')(t.id)).map((t) =>
    builtinRow('doc', t.id, {
      icon: '📄',
      name: t.name,
      sub: `Built-in · ${count(t.sections.length, 'section')}`,
      question: `Remove the built-in “${t.name}” document template for everyone in the company?`,
    }),
  );

  const savedRow = (t: SavedTemplate): Row => {
    const personal = t.visibility === 'personal';
    const actions: Row['actions'] = [];
    if (publisher && t.mine) {
      actions.push({
        label: personal ? 'Publish to company' : 'Make personal',
        run: act(`s:${t.id}`, () => setTemplateVisibility(t.id, personal ? 'company' : 'personal')),
      });
    }
    if (t.can_manage !== false) {
      actions.push({
        label: 'Delete',
        danger: true,
        run: async () => {
          const whom = personal ? 'you' : 'everyone in the company';
          const ok = await ask(
            `Delete “${t.name}”?`,
            `It will disappear for ${whom}. Projects already created from it are not affected.`,
            'Delete',
          );
          if (ok) await act(`s:${t.id}`, () => deleteSavedTemplate(t.id))();
        },
      });
    }
    return { key: `s:${t.id}`, icon: t.icon || '🧩', name: t.name, sub: savedSubLine(t), actions };
  };

  const docs = (templateStore.docs as DocTemplate[]).filter((d) => d && d.id);
  const docRow = (d: DocTemplate): Row => {
    const personal = d.visibility === 'personal';
    const actions: Row['actions'] = [];
    if (publisher && d.mine) {
      actions.push({
        label: personal ? 'Publish to company' : 'Make personal',
        run: act(`d:${d.id}`, () => saveDocTemplate(d, personal ? 'company' : 'personal')),
      });
    }
    if (d.can_manage === true) {
      actions.push({
        label: 'Delete',
        danger: true,
        run: async () => {
          const whom = personal ? 'you' : 'everyone in the company';
          const ok = await ask(
            `Delete “${d.name}”?`,
            `It will disappear for ${whom}. Documents already created from it are not affected.`,
            'Delete',
          );
          if (ok) await act(`d:${d.id}`, () => deleteDocTemplate(d.id))();
        },
      });
    }
    const n = Array.isArray(d.sections) ? d.sections.length : 0;
    return {
      key: `d:${d.id}`,
      icon: d.icon || '📄',
      name: d.name,
      sub: count(n, 'section') + (d.blurb ? ` · ${d.blurb}` : ''),
      actions,
    };
  };

  return (
    <section className="tm card" aria-label="Template manager">
      <h3>Template manager</h3>
      <p className="tm-note">
        Company templates are shared with everyone. Your own templates are private to you.
      </p>
      {error ? <p className="tm-error">{error}</p> : null}
      <p className="tm-note">
        {publisher
          ? 'You are a company admin. Templates you publish, and built-ins you remove, apply to everyone in the company straight away.'
          : is_signed_in()
            ? 'Company templates are managed by your admins. Your personal templates are saved to your account and only you can see them, on any device you sign in to.'
            : 'You are working on this computer only: the templates you save are kept here, with your projects.'}
      </p>
      <h3>Project templates</h3>
      <p className="tm-note">
        To add one, open a project and use its ⋯ menu → Save as template.
        {publisher
          ? ' As an admin, new templates are published company-wide; use “Make personal” to keep one to yourself.'
          : ''}
      </p>
      <Section
        title="Built-in"
        rows={builtinRows}
        busy={busy}
        empty="All built-in templates have been removed by your admin."
      />
      <Section
        title="Company templates"
        rows={saved.filter((t) => t.visibility !== 'personal').map(savedRow)}
        busy={busy}
        empty="No company templates yet."
      />
      <Section
        title="My templates (only you)"
        rows={saved.filter((t) => t.visibility === 'personal').map(savedRow)}
        busy={busy}
        empty="No personal templates yet."
      />
      <h3>Document templates</h3>
      <p className="tm-note">To add one, open a document and use Save as template.</p>
      <Section
        title="Built-in"
        rows={docBuiltinRows}
        busy={busy}
        empty="All built-in document templates have been removed by your admin."
      />
      <Section
        title="Company templates"
        rows={docs.filter((d) => d.visibility !== 'personal').map(docRow)}
        busy={busy}
        empty="No company document templates yet."
      />
      <Section
        title="My templates (only you)"
        rows={docs.filter((d) => d.visibility === 'personal').map(docRow)}
        busy={busy}
        empty="No personal document templates yet."
      />
    </section>
  );
}
