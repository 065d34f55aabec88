// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  decodeEntities,
  escapeHtml,
  looksLikeHtml,
  plainTextOf,
  richTextToPlain,
  sanitiseHtml,
  snippetParts,
} from './richText';

// What the page would build from the output.
function parse(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box;
}

const allAttributes = (root: HTMLElement) =>
  Array.from(root.querySelectorAll('*')).flatMap((el) =>
    Array.from(el.attributes).map((a) => `${el.tagName.toLowerCase()}@${a.name}`),
  );

describe('sanitiseHtml', () => {
  it.each([
    ['', ''],
    ['plain & simple', 'plain &amp; simple'],
    ['line one\nline two\r\nthree', 'line one<br>line two<br>three'],
    ['5 &lt; 6 &mdash; ok', '5 &lt; 6 — ok'],
    ['a < b > c', 'a &lt; b &gt; c'],
    ['<b>bold</b> and <i>it</i>', '<b>bold</b> and <i>it</i>'],
    ['<P>Para<BR>next</P>', '<p>Para<br>next</p>'],
    ['<ul><li>one</li><li>two</li></ul>', '<ul><li>one</li><li>two</li></ul>'],
    ['<a href="javascript:alert(1)">link text</a>', 'link text'],
    ['before<script>alert("x<y")</script>after', 'beforealert("x&lt;y")after'],
    ['<b onclick="steal()" class="c" id="i">x</b>', '<b>x</b>'],
    ['<!-- note --><i>kept</i>', '<i>kept</i>'],
    [
      '<div><a href="x"><img src="x" onerror="boom()"><table><tr><td><u>deep</u></td></tr></table></a></div>',
      '<div><u>deep</u></div>',
    ],
    [
      '<span style="color: red; background: url(evil.png)">x</span>',
      '<span style="color: red">x</span>',
    ],
    [
      '<span style="font-weight: bold; color: expression(alert(1)); font-size: 12px; position: fixed">x</span>',
      '<span style="font-weight: bold; font-size: 12px">x</span>',
    ],
    ['<span style="color: URL (x)">x</span>', '<span>x</span>'],
    ['<font color="javascript:x" size="9">f</font>', '<font>f</font>'],
    [
      '<font color="rgb(1, 2, 3)" size=" 3 ">f</font>',
      '<font color="rgb(1, 2, 3)" size="3">f</font>',
    ],
  ])('%j → %j', (input, output) => {
    expect(sanitiseHtml(input)).toBe(output);
  });

  it('keeps a quote in a style value inside its attribute', () => {
    const evil = `<span style='color: red" onmouseover="alert(1)'>hover</span>`;
    const out = sanitiseHtml(evil);
    const root = parse(out);
    expect(allAttributes(root)).toEqual(['span@style']);
    expect(root.querySelector('span')!.getAttribute('style')).toBe(
      'color: red" onmouseover="alert(1)',
    );
    expect(root.textContent).toBe('hover');
  });

  it('cannot be tricked into markup by a quote in a font colour or by text', () => {
    const root = parse(
      sanitiseHtml(`<font color='red" onclick="x'>a</font><b>&lt;img src=x onerror=y&gt;</b>`),
    );
    expect(allAttributes(root)).toEqual([]);
    expect(root.querySelector('img')).toBeNull();
    expect(root.querySelector('b')!.textContent).toBe('<img src=x onerror=y>');
  });

  it('rebuilds nested disallowed elements as their children only', () => {
    const root = parse(
      sanitiseHtml(
        '<form action="/x"><iframe src="/y"></iframe><svg><g><b>in svg</b></g></svg><button><em>press</em></button></form>',
      ),
    );
    expect(Array.from(root.querySelectorAll('*')).map((e) => e.tagName)).toEqual(['B', 'EM']);
    expect(root.textContent).toBe('in svgpress');
  });
});

describe('sanitising the same text again', () => {
  afterEach(() => vi.restoreAllMocks());

  it('parses a text once, however often it is shown', () => {
    const parses = vi.spyOn(DOMParser.prototype, 'parseFromString');
    const text = '<b>post</b><img src=x onerror="boom()">' + Math.random();
    const out = sanitiseHtml(text);
    for (let i = 0; i < 3; i++) expect(sanitiseHtml(text)).toBe(out);
    expect(out).toMatch(/^<b>post<\/b>0\.\d+$/);
    expect(parses).toHaveBeenCalledTimes(1);
  });

  it('gives every caller its own nodes: changing one shown copy changes no other', () => {
    const text = '<table><tr><td>live</td></tr></table><div style="color: red">row</div>';
    const first = parse(sanitiseHtml(text));
    (first.querySelector('div') as HTMLElement).style.display = 'none';
    first.querySelector('div')?.append('changed');
    const second = parse(sanitiseHtml(text));
    expect(second.innerHTML).toBe('live<div style="color: red">row</div>');
  });
});

describe('plain text and references', () => {
  it.each([
    ['a &amp; b &#8212; c &#x2014; d', 'a & b — c — d'],
    ['&AMP; &Check; &unknown; &#0; &#1114112;', '& ✓ &unknown; &#0; &#1114112;'],
    ['no references', 'no references'],
    ['&nbsp;&pound;5', '\u00a0£5'],
  ])('decodeEntities(%j)', (input, output) => {
    expect(decodeEntities(input)).toBe(output);
  });

  it('escapes only &, < and >', () => {
    expect(escapeHtml(`<a href="x">&'</a>`)).toBe(`&lt;a href="x"&gt;&amp;'&lt;/a&gt;`);
  });

  it.each([
    ['<b>x</b>', true],
    ['a <br> b', true],
    ['1 < 2 and 3 > 2', false],
    ['<3 >', false],
  ])('looksLikeHtml(%j) is %s', (text, yes) => {
    expect(looksLikeHtml(text)).toBe(yes);
  });

  it('turns rich text into plain text', () => {
    expect(richTextToPlain('<p>Hello&nbsp;<b>there</b></p><script>x</script>')).toBe(
      'Hello therex',
    );
    expect(richTextToPlain('fish &amp; chips &foo;')).toBe('fish & chips &foo;');
    expect(richTextToPlain('')).toBe('');
    expect(plainTextOf(null)).toBe('');
    expect(plainTextOf('a&nbsp;b')).toBe('a b');
  });

  it('splits a search snippet into marked and unmarked text', () => {
    expect(snippetParts('<b>The</b> [[mark]]quick[[/mark]] fox [[mark]]jumps')).toEqual([
      { text: 'The ', mark: false },
      { text: 'quick', mark: true },
      { text: ' fox jumps', mark: false },
    ]);
  });
});
