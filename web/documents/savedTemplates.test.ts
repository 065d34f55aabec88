import { describe, expect, it } from 'vitest';
import {
  defaultTemplateName,
  fieldCount,
  readSavedTemplate,
  templateFromDocument,
} from './savedTemplates';
import { newDocument } from './templates';
import { field, fixtureDoc, NOW } from './testing';

describe('saving a document as a template', () => {
  it.each([
    ['Change Request — Alpha', 'Change Request'],
    ['Plan—B — Alpha — 2', 'Plan—B'],
    ['Plain title', 'Plain title'],
    [' — Alpha', 'My template'],
  ])('"%s" proposes "%s"', (title, name) => expect(defaultTemplateName(title)).toBe(name));

  it('keeps titles, labels, kinds, hints and selections, and no values or figures', () => {
    const sel = { colIds: ['st'], colTitles: ['Status'], itemIds: [], mode: 'all' as const };
    const doc = fixtureDoc([
      {
        title: 'Summary',
        fields: [
          field('text', 'Decision', 'Approved', { hint: 'Approved / Rejected' }),
          field('items', 'Items', '', { sel, table: { headers: ['Item'], rows: [['a']] } }),
          field('cards', 'Dashboard', '', { cardSel: ['total'], cards: [] }),
        ],
      },
    ]);
    const t = templateFromDocument(doc, '  Board pack ', 'custom:x');
    expect(t).toEqual({
      id: 'custom:x',
      name: 'Board pack',
      icon: '⭐',
      blurb: 'Custom template — 1 sections',
      sections: [
        {
          title: 'Summary',
          fields: [
            { label: 'Decision', kind: 'text', hint: 'Approved / Rejected' },
            { label: 'Items', kind: 'items', sel },
            { label: 'Dashboard', kind: 'cards', cardSel: ['total'] },
          ],
        },
      ],
    });
    expect(fieldCount(t)).toBe(3);
    expect(templateFromDocument(doc, ' ', 'custom:y').name).toBe('My template');
  });
});

describe('reading a stored template', () => {
  it.each([null, 'text', { id: 1, sections: [] }, { id: 'a' }, { id: 'a', sections: 'x' }])(
    'refuses %j',
    (v) => expect(readSavedTemplate(v)).toBeNull(),
  );

  it('fills what is missing and drops fields of unknown kinds', () => {
    const t = readSavedTemplate({
      id: 'custom:1',
      sections: [
        {
          title: 'A',
          fields: [
            { label: 'x', kind: 'text' },
            { label: 'y', kind: 'html' },
          ],
        },
      ],
      visibility: 'personal',
      can_manage: true,
    });
    expect(t).toMatchObject({
      name: 'My template',
      icon: '⭐',
      blurb: 'Custom template — 1 sections',
      visibility: 'personal',
      can_manage: true,
      sections: [{ title: 'A', fields: [{ label: 'x', kind: 'text' }] }],
    });
  });

  it('starts a new document from a template saved from another, pre-filled again', () => {
    const doc = fixtureDoc([
      {
        title: 'Control',
        fields: [field('text', 'Project name', 'Alpha'), field('para', 'Notes', 'x')],
      },
    ]);
    const saved = readSavedTemplate(templateFromDocument(doc, 'Pack', 'custom:p'))!;
    const made = newDocument(saved, {
      boardId: 'b2',
      boardName: 'Beta',
      today: '2026-12-14',
      now: NOW,
    });
    expect(made.templateId).toBe('custom:p');
    expect(made.title).toBe('Pack — Beta');
    expect(made.sections[0].fields.map((f) => f.value)).toEqual(['Beta', '']);
  });
});
