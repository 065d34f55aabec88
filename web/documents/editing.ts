// Changes the writer makes to a document's sections and fields. Each returns a new document so
// the editor can compare against what was last saved.
import type { BoardBundle, Ms } from '../board/types';
import { defaultItemsSelection } from './live';
import {
  duplicateId,
  newId,
  type CardKey,
  type DocField,
  type FieldKind,
  type WriterDocument,
} from './model';

export type InsertKind = 'cards' | 'items' | 'text' | 'sign';

const DASHBOARD_CARDS: CardKey[] = ['total', 'done', 'open', 'pct', 'overdue'];

export function addSection(doc: WriterDocument, title: string, now: Ms): WriterDocument {
  return { ...doc, sections: [...doc.sections, { id: newId('sec', now), title, fields: [] }] };
}

export function renameSection(
  doc: WriterDocument,
  sectionId: string,
  title: string,
): WriterDocument {
  return {
    ...doc,
    sections: doc.sections.map((s) => (s.id === sectionId ? { ...s, title } : s)),
  };
}

export function removeSection(doc: WriterDocument, sectionId: string): WriterDocument {
  return { ...doc, sections: doc.sections.filter((s) => s.id !== sectionId) };
}

export function newField(
  kind: FieldKind,
  label: string,
  now: Ms,
  bundle?: BoardBundle | null,
): DocField {
  const f: DocField = { id: newId('fld', now), label, kind, value: '' };
  if (kind === 'items')
    f.sel = bundle ? defaultItemsSelection(bundle) : { colIds: [], itemIds: [], mode: 'all' };
  if (kind === 'cards') f.cardSel = [...DASHBOARD_CARDS];
  return f;
}

export function addField(doc: WriterDocument, sectionId: string, field: DocField): WriterDocument {
  return {
    ...doc,
    sections: doc.sections.map((s) =>
      s.id === sectionId ? { ...s, fields: [...s.fields, field] } : s,
    ),
  };
}

export function updateField(
  doc: WriterDocument,
  fieldId: string,
  change: Partial<Omit<DocField, 'id'>>,
): WriterDocument {
  return {
    ...doc,
    sections: doc.sections.map((s) => ({
      ...s,
      fields: s.fields.map((f) => (f.id === fieldId ? { ...f, ...change } : f)),
    })),
  };
}

export function removeField(doc: WriterDocument, fieldId: string): WriterDocument {
  return {
    ...doc,
    sections: doc.sections.map((s) => ({ ...s, fields: s.fields.filter((f) => f.id !== fieldId) })),
  };
}

const INSERTS: Record<InsertKind, { kind: FieldKind; label: string }> = {
  cards: { kind: 'cards', label: 'Dashboard' },
  items: { kind: 'items', label: 'Project items' },
  text: { kind: 'para', label: 'Notes' },
  sign: { kind: 'sign', label: 'Sign-off' },
};

/** The Insert bar: adds to the last section, making "Section 1" when there is none. */
export function insertField(
  doc: WriterDocument,
  what: InsertKind,
  now: Ms,
  bundle?: BoardBundle | null,
): WriterDocument {
  const target = doc.sections.length === 0 ? addSection(doc, 'Section 1', now) : doc;
  const last = target.sections[target.sections.length - 1];
  const { kind, label } = INSERTS[what];
  return addField(target, last.id, newField(kind, label, now, bundle));
}

/** A copy is an unsaved draft with no file of its own. */
export function duplicateDocument(doc: WriterDocument, now: Ms): WriterDocument {
  return {
    ...structuredClone(doc),
    id: duplicateId(now),
    title: `${doc.title} (copy)`,
    file: null,
    draft: true,
    createdAt: now,
    updatedAt: now,
  };
}

/** Puts the copy right after the document it was made from. */
export function insertAfter(
  list: WriterDocument[],
  originalId: string,
  copy: WriterDocument,
): WriterDocument[] {
  const at = list.findIndex((d) => d.id === originalId);
  return at < 0 ? [...list, copy] : [...list.slice(0, at + 1), copy, ...list.slice(at + 1)];
}
