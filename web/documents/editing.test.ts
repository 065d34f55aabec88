import { describe, expect, it } from 'vitest';
import {
  duplicateDocument,
  insertAfter,
  insertField,
  removeField,
  removeSection,
  type InsertKind,
} from './editing';
import { field, fixtureBundle, fixtureDoc, NOW } from './testing';

describe('the Insert bar', () => {
  it.each<[InsertKind, string, string]>([
    ['cards', 'Dashboard', 'cards'],
    ['items', 'Project items', 'items'],
    ['text', 'Notes', 'para'],
    ['sign', 'Sign-off', 'sign'],
  ])('%s adds "%s" to the last section', (what, label, kind) => {
    const doc = fixtureDoc([
      { title: 'A', fields: [] },
      { title: 'B', fields: [field('text', 'x')] },
    ]);
    const next = insertField(doc, what, NOW, fixtureBundle());
    expect(next.sections[0].fields).toHaveLength(0);
    expect(next.sections[1].fields.at(-1)).toMatchObject({ label, kind });
    expect(doc.sections[1].fields).toHaveLength(1);
  });

  it('makes "Section 1" when there is none and picks the board’s first four live columns', () => {
    const next = insertField(fixtureDoc([]), 'items', NOW, fixtureBundle());
    expect(next.sections.map((s) => s.title)).toEqual(['Section 1']);
    expect(next.sections[0].fields[0].sel).toEqual({
      colIds: ['st', 'own', 'tl', 'due'],
      colTitles: ['Status', 'Owner', 'Timeline', 'Due'],
      itemIds: [],
      mode: 'all',
    });
    const cards = insertField(fixtureDoc([]), 'cards', NOW).sections[0].fields[0];
    expect(cards.cardSel).toEqual(['total', 'done', 'open', 'pct', 'overdue']);
  });

  it('removes fields and sections by id', () => {
    const doc = fixtureDoc([{ title: 'A', fields: [field('text', 'x'), field('text', 'y')] }]);
    const fewer = removeField(doc, doc.sections[0].fields[0].id);
    expect(fewer.sections[0].fields.map((f) => f.label)).toEqual(['y']);
    expect(removeSection(doc, doc.sections[0].id).sections).toEqual([]);
  });
});

describe('duplicating a document', () => {
  it('gives an unsaved draft right after the original, sharing nothing with it', () => {
    const saved = {
      ...fixtureDoc([{ title: 'A', fields: [field('text', 'x', 'v')] }]),
      draft: false,
      file: {
        name: 'Status Report v2.html',
        rel: 'b1/Status Report v2.html',
        size: 10,
        added_at: 1,
      },
    };
    const other = { ...saved, id: 'doc_2' };
    const copy = duplicateDocument(saved, NOW + 1000);
    expect(copy).toMatchObject({
      title: 'Status Report (copy)',
      file: null,
      draft: true,
      updatedAt: NOW + 1000,
    });
    expect(copy.id).toMatch(/^doc_[0-9a-z]{8}[0-9a-z]+$/);
    copy.sections[0].fields[0].value = 'changed';
    expect(saved.sections[0].fields[0].value).toBe('v');
    expect(insertAfter([saved, other], saved.id, copy).map((d) => d.id)).toEqual([
      saved.id,
      copy.id,
      'doc_2',
    ]);
  });
});
