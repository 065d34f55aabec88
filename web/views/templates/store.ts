// The template store: built-ins the company has hidden, its document templates and whether the
// user may publish. Working locally there is no company, so nothing is hidden and the company
// calls are not made.
import { api, errorText } from '../../ipc/ipc';
import { follow_company_list } from '../../team-server/companyEvents';
import { is_signed_in } from '../../team-server/serverTransport';
import { BUILTIN_KEYS, builtinProjectTemplates } from './builtins';

export interface SavedTemplate {
  id: string;
  name: string;
  category?: string | null;
  icon?: string | null;
  columns?: number;
  groups?: number;
  items?: number;
  scope?: string;
  visibility?: string;
  mine?: boolean;
  can_manage?: boolean;
}

export interface TemplateStore {
  docs: unknown[];
  docHidden: string[];
  projectHidden: string[];
  canPublish: boolean;
  loaded: boolean;
  error: string;
}

export const templateStore: TemplateStore = {
  docs: [],
  docHidden: [],
  projectHidden: [],
  canPublish: false,
  loaded: false,
  error: '',
};

export function notifyTemplatesChanged(): void {
  window.dispatchEvent(new CustomEvent('velora:templates-changed'));
  window.dispatchEvent(new CustomEvent('velora:doc-templates-changed'));
}

const texts = (v: unknown): string[] =>
  Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];

let running: Promise<void> | null = null;

export const OLD_DOC_TEMPLATES_KEY = 'velora.docTemplates.v1';

// Document templates made before they lived on the server are sent once as personal ones;
// only those the server refused stay behind.
async function migrateOldDocTemplates(): Promise<void> {
  let list: unknown[] = [];
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(OLD_DOC_TEMPLATES_KEY) ?? '[]');
    if (Array.isArray(parsed)) list = parsed;
  } catch {
    list = [];
  }
  if (list.length === 0) return;
  const kept: unknown[] = [];
  for (const t of list) {
    const o = (t ?? {}) as { name?: unknown; sections?: unknown };
    if (typeof o.name !== 'string' || !Array.isArray(o.sections)) continue;
    try {
      await api.docTemplateSave(t, 'personal');
    } catch {
      kept.push(t);
    }
  }
  try {
    if (kept.length > 0) localStorage.setItem(OLD_DOC_TEMPLATES_KEY, JSON.stringify(kept));
    else localStorage.removeItem(OLD_DOC_TEMPLATES_KEY);
  } catch {
    // storage unavailable: tried again next time
  }
}

export function refreshTemplateStore(): Promise<void> {
  running ??= (async () => {
    if (!is_signed_in()) {
      templateStore.error = '';
      templateStore.loaded = true;
      notifyTemplatesChanged();
      return;
    }
    if (!templateStore.loaded) await migrateOldDocTemplates();
    const [docs, overview] = await Promise.allSettled([
      api.docTemplatesList(),
      api.templateOverview(),
    ]);
    let error = '';
    // The right to publish follows the answers that came; with none it stays as it was.
    let canPublish: boolean | null = null;
    if (docs.status === 'fulfilled') {
      const d = docs.value as {
        templates?: unknown;
        hidden_builtins?: unknown;
        can_publish?: unknown;
      };
      templateStore.docs = Array.isArray(d?.templates) ? d.templates : [];
      templateStore.docHidden = texts(d?.hidden_builtins);
      canPublish = d?.can_publish === true;
    } else error = errorText(docs.reason);
    if (overview.status === 'fulfilled') {
      const o = overview.value as { hidden_builtins?: unknown; can_publish?: unknown };
      templateStore.projectHidden = texts(o?.hidden_builtins);
      canPublish = canPublish === true || o?.can_publish === true;
    } else error = errorText(overview.reason);
    if (canPublish !== null) templateStore.canPublish = canPublish;
    templateStore.error = error;
    templateStore.loaded = true;
    notifyTemplatesChanged();
  })().finally(() => {
    running = null;
  });
  return running;
}

let started = false;
let unfollow: (() => void) | null = null;
// Refreshes once, then again after the company stream says the templates changed.
export function startTemplateStore(): void {
  if (started) return;
  started = true;
  void refreshTemplateStore();
  if (is_signed_in()) {
    try {
      unfollow = follow_company_list('templates', () => void refreshTemplateStore());
    } catch {
      // without the stream the store still refreshes after changes made here
    }
  }
}

/** For tests: the next start refreshes and follows the stream again. */
export function resetTemplateStore(): void {
  unfollow?.();
  unfollow = null;
  started = false;
  running = null;
  Object.assign(templateStore, {
    docs: [],
    docHidden: [],
    projectHidden: [],
    canPublish: false,
    loaded: false,
    error: '',
  });
}

/** Hides a built-in ("project", else a document one) for the whole company, or restores it. */
export async function setBuiltinHidden(kind: string, key: string, hidden: boolean): Promise<void> {
  const r = (await api.templateBuiltinSet(kind, key, hidden ? 1 : 0)) as { hidden?: unknown };
  if (Array.isArray(r?.hidden)) {
    if (kind === 'project') templateStore.projectHidden = texts(r.hidden);
    else templateStore.docHidden = texts(r.hidden);
  }
  notifyTemplatesChanged();
  await refreshTemplateStore();
}

export async function saveDocTemplate(template: unknown, visibility: string): Promise<unknown> {
  const answer = await api.docTemplateSave(template, visibility);
  await refreshTemplateStore();
  return answer;
}

export async function deleteDocTemplate(id: string): Promise<void> {
  await api.docTemplateDelete(id);
  await refreshTemplateStore();
}

export function isBuiltinHidden(kind: string, key: string): boolean {
  return (kind === 'project' ? templateStore.projectHidden : templateStore.docHidden).includes(key);
}

export interface GalleryOption {
  id: string;
  name: string;
  icon: string;
  blurb: string;
  meta: string;
}

// The built-ins not hidden and the saved templates, newest first as listed.
export function galleryOptions(saved: SavedTemplate[], hidden: string[]): GalleryOption[] {
  const out: GalleryOption[] = [];
  for (const key of BUILTIN_KEYS) {
    if (hidden.includes(key)) continue;
    const t = builtinProjectTemplates[key];
    out.push({
      id: key,
      name: t.label,
      icon: t.icon,
      blurb: t.blurb,
      meta: `${t.columns.length} columns · ${t.groups.length} groups`,
    });
  }
  for (const s of saved) {
    const items = s.scope === 'items';
    const counts = `${s.columns ?? 0} columns · ${s.groups ?? 0} groups`;
    out.push({
      id: `saved:${s.id}`,
      name: s.name,
      icon: s.icon || '📦',
      blurb:
        (s.visibility === 'personal' ? 'Your personal template' : 'Company template') +
        (items ? ' — structure and items, exactly as saved' : ' — structure only, no items'),
      meta: items ? `${counts} · ${s.items ?? 0} items` : counts,
    });
  }
  return out;
}

// The saved project templates for the template manager, with the company server's refusal
// when there is one. Working locally the templates saved on this computer are listed, so that
// they can be deleted here.
export async function loadSavedTemplates(): Promise<{ saved: SavedTemplate[]; error: string }> {
  if (!is_signed_in()) {
    try {
      const l = await api.listTemplates();
      return { saved: Array.isArray(l) ? (l as SavedTemplate[]) : [], error: '' };
    } catch (e) {
      return { saved: [], error: `Couldn’t read the templates saved here: ${errorText(e)}` };
    }
  }
  try {
    const o = (await api.templateOverview()) as { templates?: unknown };
    return {
      saved: Array.isArray(o?.templates) ? (o.templates as SavedTemplate[]) : [],
      error: '',
    };
  } catch (e) {
    const error = `Couldn’t reach the company server: ${errorText(e)}`;
    try {
      const l = await api.listTemplates();
      return { saved: Array.isArray(l) ? (l as SavedTemplate[]) : [], error };
    } catch {
      return { saved: [], error };
    }
  }
}

// Publishes a saved project template to the company or makes it personal, and tells every open
// list; fails with the command's text.
export async function setTemplateVisibility(
  id: string,
  visibility: 'company' | 'personal',
): Promise<void> {
  await api.templateUpdate(id, { visibility });
  notifyTemplatesChanged();
}

// Deletes a saved project template and tells every open list; fails with the command's text.
export async function deleteSavedTemplate(id: string): Promise<void> {
  await api.deleteTemplate(id);
  notifyTemplatesChanged();
}

export async function loadTemplateGallery(): Promise<{
  options: GalleryOption[];
  saved: SavedTemplate[];
}> {
  const local = async (): Promise<SavedTemplate[]> => {
    try {
      const l = await api.listTemplates();
      return Array.isArray(l) ? (l as SavedTemplate[]) : [];
    } catch {
      return [];
    }
  };
  let saved: SavedTemplate[];
  let hidden: string[] = [];
  if (!is_signed_in()) saved = await local();
  else {
    try {
      const o = (await api.templateOverview()) as {
        templates?: unknown;
        hidden_builtins?: unknown;
      };
      saved = Array.isArray(o?.templates) ? (o.templates as SavedTemplate[]) : [];
      hidden = texts(o?.hidden_builtins);
    } catch {
      saved = await local();
    }
  }
  return { options: galleryOptions(saved, hidden), saved };
}
