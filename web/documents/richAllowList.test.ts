// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { cleanRichHtml, cleanStyle, exportFileName, wordCount } from './richAllowList';

describe('the rich-text allow-list', () => {
  it.each([
    ['a script keeps only its text', '<p>a<script>alert(1)</script></p>', '<p>aalert(1)</p>'],
    ['event attributes go', '<b onclick="x()">b</b>', '<b>b</b>'],
    [
      'only allowed style declarations stay',
      '<span style="position:fixed;color:red">r</span>',
      '<span style="color:red">r</span>',
    ],
    [
      'an image address in a style goes, and an empty style with it',
      '<span style="background-color: URL (x); background-color:url(x)">r</span>',
      '<span>r</span>',
    ],
    ['expressions go', '<p style="color:expression(alert(1))">p</p>', '<p>p</p>'],
    [
      'unknown elements give way to their children',
      '<section><h1>T</h1><img src=x onerror=alert(1)><iframe></iframe><em>e</em></section>',
      '<h1>T</h1><em>e</em>',
    ],
    ['comments go', '<p>a<!-- hidden -->b</p>', '<p>ab</p>'],
    [
      'a safe link opens apart from the page',
      '<a href="https://x.test" onclick="y()">x</a>',
      '<a href="https://x.test" target="_blank" rel="noopener noreferrer">x</a>',
    ],
    ['a script link loses its address', '<a href="javascript:alert(1)">x</a>', '<a>x</a>'],
    ['a data link loses its address', '<a href=" data:text/html,x">x</a>', '<a>x</a>'],
    [
      'item tags keep their class and item; other classes go',
      '<span class="v10-tag" data-item="i1">@A</span><span class="big">b</span>',
      '<span class="v10-tag" data-item="i1">@A</span><span>b</span>',
    ],
    [
      'tables, quotes and rules stay',
      '<table><tbody><tr><td>c</td></tr></tbody></table><blockquote>q</blockquote><hr>',
      '<table><tbody><tr><td>c</td></tr></tbody></table><blockquote>q</blockquote><hr>',
    ],
    ['text stays escaped', 'a &lt;b&gt; &amp; c', 'a &lt;b&gt; &amp; c'],
    ['empty stays empty', '', ''],
  ])('%s', (_case, input, output) => expect(cleanRichHtml(input)).toBe(output));

  it('keeps the allowed style properties in any case', () => {
    expect(cleanStyle('TEXT-ALIGN: center; font-size: 40px; font-weight:bold')).toBe(
      'TEXT-ALIGN: center; font-weight:bold',
    );
  });
});

describe('word count and export names', () => {
  it.each([
    ['', 0],
    ['  one  two\nthree\t ', 3],
  ])('"%s" has %i words', (text, n) => expect(wordCount(text)).toBe(n));

  it.each([
    ['Plan: Q3/Q4', 'html', 'Plan_ Q3_Q4.html'],
    ['a<>|b', 'doc', 'a_b.doc'],
    ['Notes', 'txt', 'Notes.txt'],
  ])('"%s" exports as %s', (title, ext, name) => expect(exportFileName(title, ext)).toBe(name));
});
