// The allow-list for the body of an older rich-text document: formatting, headings, quotes,
// tables, dividers, links and item tags stay; every other element gives way to its children
// and every other attribute goes. Parsing happens in an inert document, so nothing loads or runs.

const TAGS = new Set([
  'B',
  'STRONG',
  'I',
  'EM',
  'U',
  'S',
  'STRIKE',
  'SPAN',
  'DIV',
  'P',
  'BR',
  'UL',
  'OL',
  'LI',
  'FONT',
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

export function cleanStyle(style: string): string {
  return style
    .split(';')
    .map((d) => d.trim())
    .filter((d) => {
      const colon = d.indexOf(':');
      if (colon <= 0) return false;
      const prop = d.slice(0, colon).trim().toLowerCase();
      const value = d.slice(colon + 1).toLowerCase();
      return STYLES.has(prop) && !/url\s*\(/.test(value) && !value.includes('expression');
    })
    .join('; ');
}

function cleanElement(el: Element): void {
  for (const attr of [...el.attributes]) {
    const name = attr.name.toLowerCase();
    if (name === 'style') {
      const kept = cleanStyle(attr.value);
      if (kept) el.setAttribute('style', kept);
      else el.removeAttribute('style');
    } else if (name === 'href' && el.tagName === 'A') {
      if (!isSafeLink(attr.value)) el.removeAttribute('href');
    } else if (name === 'class' && attr.value === TAG_CLASS) {
      // item tags keep their class
    } else if (!KEPT_ATTRS.has(name)) {
      el.removeAttribute(attr.name);
    }
  }
  if (el.tagName === 'A' && el.hasAttribute('href')) {
    el.setAttribute('target', '_blank');
    el.setAttribute('rel', 'noopener noreferrer');
  }
}

function walk(node: Node): void {
  for (const child of [...node.childNodes]) {
    if (child.nodeType === Node.ELEMENT_NODE) {
      const el = child as Element;
      walk(el);
      if (TAGS.has(el.tagName)) cleanElement(el);
      else el.replaceWith(...el.childNodes);
    } else if (child.nodeType !== Node.TEXT_NODE) {
      child.remove();
    }
  }
}

export function cleanRichHtml(html: string): string {
  if (html === '') return '';
  const doc = new DOMParser().parseFromString('<div></div>', 'text/html');
  const wrapper = doc.body.firstElementChild as HTMLElement;
  // A template's content is inert; its nodes move into the wrapper only after cleaning.
  const tpl = doc.createElement('template');
  tpl.innerHTML = html;
  walk(tpl.content);
  wrapper.append(tpl.content);
  return wrapper.innerHTML;
}

/** Runs of non-space characters. */
export const wordCount = (text: string): number => text.split(/\s+/).filter((w) => w !== '').length;

/** The download name: each run of unsafe characters becomes "_". */
export const exportFileName = (title: string, ext: string): string =>
  `${title.replace(/[\\/:*?"<>|]+/g, '_')}.${ext}`;
