import { describe, expect, it } from 'vitest';
import { cleanDocumentName, documentFileName } from './fileName';

describe('document file names', () => {
  it.each([
    ['Q3: Plan / Review', '2', 'Q3 Plan Review v2.html'],
    ['Q3: Plan / Review', '', 'Q3 Plan Review.html'],
    ['Q3: Plan / Review', '   ', 'Q3 Plan Review.html'],
    ['??//..', '', 'Document.html'],
    ['', '1.0', 'Document v1.0.html'],
    ['.', '', 'Document.html'],
    ['..', '', 'Document.html'],
    ['../../etc/passwd', '', '.. .. etc passwd.html'],
    ['a\\b*c"d<e>f|g', '', 'a b c d e f g.html'],
    ['tab\there\nnew\u0000line', '', 'tab here new line.html'],
    ['Report...', '1', 'Report v1.html'],
    ['Report v', '1/../x', 'Report v v1 .. x.html'],
  ])('%j version %j saves as %j', (title, version, name) => {
    expect(documentFileName(title, version)).toBe(name);
  });

  it('cuts long titles to 120 characters without a trailing space', () => {
    const title = `${'a'.repeat(119)} bcd`;
    const name = cleanDocumentName(title);
    expect(name).toBe('a'.repeat(119));
    expect(cleanDocumentName('x'.repeat(300))).toHaveLength(120);
  });
});
