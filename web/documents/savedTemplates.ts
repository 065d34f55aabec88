// Document templates saved by users: made from a document (structure only, no values) and read
// back from whatever the template store holds.
import type { Ms } from '../board/types';
import { FIELD_KIND_LABELS, type FieldKind, type WriterDocument } from './model';
import type { DocTemplate, TemplateField } from './templates';

export interface SavedDocTemplate extends DocTemplate {
  icon: string;
  blurb: string;
  visibility?: string;
  mine?: boolean;
  can_manage?: boolean;
}

function randomBase36(n: number): string {
  let out = '';
  while (out.length < n) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

export const savedTemplateId = (now: Ms): string => `custom:${randomBase36(8)}${now.toString(36)}`;

/** The title up to its first spaced em dash ("Change Request — Alpha" gives "Change Request"). */
export function defaultTemplateName(title: string): string {
  const cut = title.split(/\s—\s/)[0].trim();
  return cut === '' ? 'My template' : cut;
}

export function templateFromDocument(
  doc: WriterDocument,
  name: string,
  id: string,
): SavedDocTemplate {
  return {
    id,
    name: name.trim() === '' ? 'My template' : name.trim(),
    icon: '⭐',
    blurb: `Custom template — ${doc.sections.length} sections`,
    sections: doc.sections.map((s) => ({
      title: s.title,
      fields: s.fields.map((f) => {
        const tf: TemplateField = { label: f.label, kind: f.kind };
        if (f.hint !== undefined) tf.hint = f.hint;
        if (f.sel) tf.sel = structuredClone(f.sel);
        if (f.cardSel) tf.cardSel = [...f.cardSel];
        return tf;
      }),
    })),
  };
}

const isObj = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
const str = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : fallback);

/** A stored template as the picker can use it; null when it has no id, name or sections. */
export function readSavedTemplate(v: unknown): SavedDocTemplate | null {
  if (!isObj(v) || typeof v.id !== 'string' || !Array.isArray(v.sections)) return null;
  const sections = v.sections.filter(isObj).map((s) => ({
    title: str(s.title),
    fields: (Array.isArray(s.fields) ? s.fields : []).filter(isObj).flatMap((f) => {
      const kind = str(f.kind) as FieldKind;
      if (!(kind in FIELD_KIND_LABELS)) return [];
      const tf: TemplateField = { label: str(f.label), kind };
      if (typeof f.hint === 'string') tf.hint = f.hint;
      if (isObj(f.sel)) tf.sel = structuredClone(f.sel) as unknown as TemplateField['sel'];
      if (Array.isArray(f.cardSel)) tf.cardSel = f.cardSel as TemplateField['cardSel'];
      return [tf];
    }),
  }));
  const out: SavedDocTemplate = {
    id: v.id,
    name: str(v.name).trim() || 'My template',
    icon: str(v.icon) || '⭐',
    blurb: str(v.blurb) || `Custom template — ${sections.length} sections`,
    sections,
  };
  if (typeof v.visibility === 'string') out.visibility = v.visibility;
  if (typeof v.mine === 'boolean') out.mine = v.mine;
  if (typeof v.can_manage === 'boolean') out.can_manage = v.can_manage;
  return out;
}

export const fieldCount = (t: DocTemplate): number =>
  t.sections.reduce((n, s) => n + s.fields.length, 0);
