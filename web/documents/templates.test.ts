import { describe, expect, it } from 'vitest';
import { BASELINE_STATEMENT, BUILTIN_TEMPLATES, builtinTemplate, newDocument } from './templates';

const input = {
  boardId: 'b1',
  boardName: 'Alpha',
  today: '2026-12-14',
  now: Date.UTC(2026, 11, 14, 9),
};
const values = (doc: ReturnType<typeof newDocument>) =>
  Object.fromEntries(doc.sections.flatMap((s) => s.fields.map((f) => [f.label, f.value])));

describe('new documents from built-in templates', () => {
  it('titles and pre-fills a change request by label', () => {
    const doc = newDocument(builtinTemplate('change'), input);
    expect(doc.title).toBe('Change Request — Alpha');
    expect(values(doc)).toMatchObject({
      'Project name': 'Alpha',
      'Date raised': '2026-12-14',
      'Raised by': '',
      'Decision date': '',
    });
    const decision = doc.sections[4].fields[0];
    expect(decision.hint).toBe('Approved / Rejected / Deferred');
    expect(doc).toMatchObject({
      version: '1.0',
      status: 'Draft',
      paper: 'A4',
      draft: true,
      file: null,
    });
  });

  it.each([
    [
      'pid',
      {
        'Project manager': 'Pat',
        'Start date': '2026-01-05',
        'End date': '2026-06-30',
        Date: '2026-12-14',
        Sponsor: '',
      },
    ],
    [
      'baseline',
      {
        'Baseline start': '2026-01-05',
        'Baseline finish': '2026-06-30',
        Statement: BASELINE_STATEMENT,
        'Date of baseline': '2026-12-14',
      },
    ],
    [
      'highlight',
      { 'Project manager': 'Pat', 'Period from': '2026-01-05', 'Period to': '2026-06-30' },
    ],
    ['lessons', { Facilitator: 'Pat', 'Review date': '2026-12-14', Attendees: '' }],
    ['custom', { Author: 'Pat', Content: '' }],
  ])('pre-fills %s from manager and dates', (id, expected) => {
    const doc = newDocument(builtinTemplate(id), {
      ...input,
      manager: 'Pat',
      startDate: '2026-01-05',
      endDate: '2026-06-30',
    });
    expect(values(doc)).toMatchObject(expected);
  });

  it('gives every section and field its own id and keeps templates untouched', () => {
    const a = newDocument(builtinTemplate('pid'), input);
    const b = newDocument(builtinTemplate('pid'), input);
    const ids = [a, b].flatMap((d) => [
      d.id,
      ...d.sections.flatMap((s) => [s.id, ...s.fields.map((f) => f.id)]),
    ]);
    expect(new Set(ids).size).toBe(ids.length);
    expect(a.id).toMatch(/^doc_[0-9a-z]+_[0-9a-z]+_[0-9a-z]{5}$/);
    a.sections[0].fields[0].value = 'changed';
    expect(JSON.stringify(BUILTIN_TEMPLATES)).not.toContain('changed');
  });

  it('falls back to the custom template and untitled boards', () => {
    expect(builtinTemplate('nope').id).toBe('custom');
    expect(newDocument(builtinTemplate('lessons'), { ...input, boardName: '' }).title).toBe(
      'Lessons Learned',
    );
    const signs = builtinTemplate('change')
      .sections.at(-1)!
      .fields.map((f) => `${f.label}:${f.kind}`);
    expect(signs).toEqual(['Prepared by:sign', 'Authorised by:sign']);
  });
});
