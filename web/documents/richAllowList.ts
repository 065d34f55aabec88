// The allow-list for the body of an older rich-text document: formatting, headings, quotes,
// tables, dividers, links and item tags stay; every other element gives way to its children
// and every other attribute goes. The walk itself is the board's rich-text one.

import { RICH_TAGS, allowedStyle, rebuildAllowed, type AllowPolicy } from '../board/richText';

// The board's formatting, and headings, quotes, tables, rules and links besides.
const TAGS = new Set([
  ...RICH_TAGS,
  'H1',
  'H2',
  'H3',
  'BLOCKQUOTE',
  'TABLE',
  'THEAD',
  'TBODY',
  'TR',
  'TH',
  'TD',
  'HR',
  'A',
]);

const STYLES = new Set([
  'color',
  'background-color',
  'text-align',
  'font-weight',
  'font-style',
  'text-decoration',
  'text-decoration-line',
]);

const KEPT_ATTRS = new Set(['target', 'rel', 'data-item', 'color']);
export const TAG_CLASS = 'v10-tag';

export const isSafeLink = (href: string): boolean => /^(https?:|mailto:)/i.test(href.trim());

export const cleanStyle = (style: string): string => allowedStyle(style, STYLES);

const POLICY: AllowPolicy = {
  keeps: (el) => TAGS.has(el.tagName),
  copyAttributes(from, to) {
    for (const attr of Array.from(from.attributes)) {
      const name = attr.name.toLowerCase();
      if (name === 'style') {
        const kept = cleanStyle(attr.value);
        if (kept) to.setAttribute('style', kept);
      } else if (name === 'href' && from.tagName === 'A') {
        if (isSafeLink(attr.value)) to.setAttribute('href', attr.value);
      } else if (name === 'class') {
        // item tags keep their class
        if (attr.value === TAG_CLASS) to.setAttribute('class', attr.value);
      } else if (KEPT_ATTRS.has(name)) {
        to.setAttribute(attr.name, attr.value);
      }
    }
    if (from.tagName === 'A' && to.hasAttribute('href')) {
      to.setAttribute('target', '_blank');
      to.setAttribute('rel', 'noopener noreferrer');
    }
  },
};

export function cleanRichHtml(html: string): string {
  if (html === '') return '';
  const doc = new DOMParser().parseFromString('<div></div>', 'text/html');
  const holder = doc.body.firstElementChild as HTMLElement;
  // A template's content is inert: nothing in it loads or runs while it is rebuilt.
  const tpl = doc.createElement('template');
  tpl.innerHTML = html;
  rebuildAllowed(tpl.content, holder, doc, POLICY);
  return holder.innerHTML;
}

/** Runs of non-space characters. */
export const wordCount = (text: string): number => text.split(/\s+/).filter((w) => w !== '').length;

/** The download name: each run of unsafe characters becomes "_". */
export const exportFileName = (title: string, ext: string): string =>
  `${title.replace(/[\\/:*?"<>|]+/g, '_')}.${ext}`;
