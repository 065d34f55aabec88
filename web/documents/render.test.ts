// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { refreshLiveFields } from './live';
import type { DocField } from './model';
import { renderDocument } from './render';
import { field, fixtureBundle, fixtureDoc, NOW } from './testing';

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');
describe('rendering each field kind', () => {
  it.each<[string, DocField, string]>([
    [
      'text as a row',
      field('text', 'Sponsor', ' Ann '),
      '<table class="kv"><tr><th>Sponsor</th><td>Ann</td></tr></table>',
    ],
    ['date in words', field('date', 'Date', '2026-03-03'), '<td>3 March 2026</td>'],
    ['free date text unchanged', field('date', 'Date', 'next week'), '<td>next week</td>'],
    [
      'list of bullets',
      field('list', 'Scope', '- a\n\n• b\n* c'),
      '<ul><li>a</li><li>b</li><li>c</li></ul>',
    ],
    [
      'paragraphs at blank lines',
      field('para', 'Notes', 'one\ntwo\n\n  \nthree'),
      '<p>one<br>two</p><p>three</p>',
    ],
    [
      'signature cells',
      field('sign', 'Prepared by'),
      '<td><span>Name</span></td><td><span>Signature</span></td><td><span>Date</span></td>',
    ],
    [
      'items table',
      field('items', 'Items', '', {
        table: { headers: ['Item', 'Status'], rows: [['a', 'Done']] },
      }),
      '<thead><tr><th>Item</th><th>Status</th></tr></thead><tbody><tr><td>a</td><td>Done</td></tr></tbody>',
    ],
    [
      'cards',
      field('cards', 'Dashboard', '', {
        cards: [{ key: 'total', label: 'Total items', value: '3', sub: 'items on the board' }],
      }),
      '<div class="card-label">Total items</div><div class="card-value">3</div><div class="card-sub">items on the board</div>',
    ],
  ])('%s', (_name, f, fragment) => {
    expect(renderDocument(fixtureDoc([{ title: 'S', fields: [f] }]))).toContain(fragment);
  });

  it('puts text and date rows before the blocks and numbers the sections', () => {
    const html = renderDocument(
      fixtureDoc([
        { title: 'First', fields: [field('para', 'Body', 'x'), field('text', 'Owner', 'Ann')] },
        { title: 'Second', fields: [field('sign', 'Approved by')] },
      ]),
    );
    const doc = parse(html);
    const heads = [...doc.querySelectorAll('h2')].map((h) => h.textContent);
    expect(heads).toEqual(['1First', '2Second']);
    expect(html.indexOf('Owner')).toBeLessThan(html.indexOf('Body'));
  });
});

describe('empty parts', () => {
  const empties = [
    field('text', 'Sponsor'),
    field('date', 'Date', '  '),
    field('list', 'Scope', '-\n•'),
    field('para', 'Notes', '\n\n'),
    field('items', 'Items', '', { table: { headers: ['Item'], rows: [] } }),
    field('cards', 'Dashboard', '', { cards: [] }),
  ];

  it('leaves them out of the final page, with their sections, but keeps signatures', () => {
    const doc = parse(
      renderDocument(
        fixtureDoc([
          { title: 'Empty', fields: empties },
          { title: 'No fields', fields: [] },
          { title: 'Signed', fields: [field('sign', 'Accepted by')] },
        ]),
      ),
    );
    expect([...doc.querySelectorAll('h2')].map((h) => h.textContent)).toEqual(['3Signed']);
    expect(doc.body.textContent).not.toMatch(/Sponsor|Not completed/);
  });

  it('shows what is missing in the draft preview', () => {
    const text = parse(
      renderDocument(
        fixtureDoc([
          { title: 'Empty', fields: empties },
          { title: 'No fields', fields: [] },
        ]),
        { draft: true },
      ),
    ).body.textContent;
    for (const note of [
      'Sponsor—',
      'Not completed yet.',
      'No items chosen yet.',
      'No cards chosen yet.',
      'No fields in this section yet.',
    ])
      expect(text).toContain(note);
  });
});

describe('header, footer and live fields', () => {
  it('shows title, meta line, status and the edit date', () => {
    const doc = parse(renderDocument(fixtureDoc([])));
    expect(doc.querySelector('h1')?.textContent).toBe('Status Report');
    expect(doc.querySelector('.meta')?.textContent).toBe('Alpha · Ref R-1 · v2');
    expect(doc.querySelector('.badge')?.textContent).toBe('For approval');
    expect(doc.querySelector('footer')?.textContent).toBe('Velora14 December 2026');
    const bare = { ...fixtureDoc([]), reference: ' ', version: '' };
    expect(parse(renderDocument(bare)).querySelector('.meta')?.textContent).toBe('Alpha');
  });

  it('renders a live items table and cards worked out from the board', () => {
    const doc = refreshLiveFields(
      fixtureDoc([
        {
          title: 'Live',
          fields: [
            field('items', 'Project items', '', {
              sel: { colIds: ['note'], itemIds: [], mode: 'all' },
            }),
            field('cards', 'Dashboard', '', { cardSel: ['total', 'overdue'] }),
          ],
        },
      ]),
      { bundle: fixtureBundle(), tracking: null, now: NOW },
    );
    const page = parse(renderDocument(doc));
    const cells = [...page.querySelectorAll('.items td')].map((td) => td.textContent);
    expect(cells).toEqual(['c', 'first <b>draft</b>', 'b', '', 'a', '']);
    expect([...page.querySelectorAll('.card-value')].map((c) => c.textContent)).toEqual(['3', '1']);
  });
});

describe('untrusted text', () => {
  const markup = '<img src=x onerror="alert(1)"><script>alert(2)</script>"quoted" & \'single\'';

  it('shows markup in every place as text', () => {
    const f = (kind: DocField['kind'], value = markup, extra: Partial<DocField> = {}) =>
      field(kind, markup, value, extra);
    const doc = {
      ...fixtureDoc([
        {
          title: markup,
          fields: [
            f('text'),
            f('date'),
            f('list'),
            f('para'),
            f('sign'),
            f('items', '', { table: { headers: [markup], rows: [[markup]] } }),
            f('cards', '', {
              cards: [{ key: 'total', label: markup, value: markup, sub: markup }],
            }),
          ],
        },
      ]),
      title: markup,
      boardName: markup,
      reference: markup,
      version: markup,
      status: markup as 'Draft',
    };
    const html = renderDocument(doc);
    const page = parse(html);
    expect(page.querySelectorAll('img, script, [onerror]')).toHaveLength(0);
    expect(page.querySelector('h1')?.textContent).toBe(markup);
    expect(page.querySelector('title')?.textContent).toBe(markup);
    for (const sel of [
      '.kv th',
      '.kv td',
      'li',
      '.field p',
      'h3',
      '.items th',
      '.items td',
      '.card-label',
      '.card-value',
      '.card-sub',
      '.badge',
    ])
      expect(page.querySelector(sel)?.textContent, sel).toBe(markup);
    expect(page.querySelector('.meta')?.textContent).toBe(`${markup} · Ref ${markup} · v${markup}`);
  });

  it.each([
    ['#abc', '#abc'],
    ['#12345678', '#12345678'],
    ['red', '#2f6feb'],
    ['#ab', '#2f6feb'],
    ['#abc}body{background:url(x)', '#2f6feb'],
    ['#abc</style><script>x</script>', '#2f6feb'],
  ])('uses the accent %j as %j', (accent, used) => {
    const page = parse(renderDocument({ ...fixtureDoc([]), accent }));
    expect(page.querySelector('style')?.textContent).toContain(`border-bottom:3px solid ${used};`);
    expect(page.querySelectorAll('script')).toHaveLength(0);
  });

  it.each([
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['javascript:alert(1)', false],
    ['data:image/png;base64,AA" onerror="alert(1)', false],
    ['data:image/svg+xml;base64,PHN2Zz4=', false],
  ])('takes the logo %j: %s', (logo, used) => {
    const page = parse(renderDocument(fixtureDoc([]), { logo }));
    expect(page.querySelector('header img')?.getAttribute('src') ?? null).toBe(used ? logo : null);
  });
});
