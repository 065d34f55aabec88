// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { fixtureDoc } from '../../documents/testing';
import { readRichDocs, searchRichDocs, searchWriterDocs, withRichDocs } from './docList';

describe('the documents list', () => {
  const stored = {
    other: 'kept',
    docs: [
      {
        id: 'r1',
        title: 'Kick-off notes',
        body: '<p>Agreed the <b>budget</b></p>',
        updated: 5,
        by: 'Ann',
      },
      { id: 'r2', title: 'Minutes', body: 'plain &amp; simple', updated: 6 },
      { title: 'no id' },
      'junk',
    ],
  };

  it('reads rich-text documents, passing over broken ones', () => {
    expect(readRichDocs(stored).map((d) => [d.id, d.by])).toEqual([
      ['r1', 'Ann'],
      ['r2', 'you'],
    ]);
    expect(readRichDocs(undefined)).toEqual([]);
    expect(readRichDocs({ docs: 'x' })).toEqual([]);
  });

  it.each([
    ['', ['r1', 'r2']],
    ['KICK', ['r1']],
    ['budget', ['r1']],
    ['<b>', []],
    ['& simple', ['r2']],
  ])('a rich-text search for "%s" finds %j', (q, ids) =>
    expect(searchRichDocs(readRichDocs(stored), q).map((d) => d.id)).toEqual(ids),
  );

  it('searches writer documents by title only, in any case', () => {
    const doc = { ...fixtureDoc([]), title: 'Highlight Report — Alpha' };
    expect(searchWriterDocs([doc], ' alpha ')).toHaveLength(1);
    expect(searchWriterDocs([doc], 'Status')).toHaveLength(0);
  });

  it('writes a changed list back without losing the other keys', () => {
    expect(withRichDocs(stored, [])).toEqual({ other: 'kept', docs: [] });
    expect(withRichDocs(null, [])).toEqual({ docs: [] });
  });
});
