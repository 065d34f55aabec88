// The one road from stored rich text to the page. Output is rebuilt through the DOM, so the
// serialiser does the attribute and text escaping and nothing can break out of an attribute.
import { KeptResults } from './keptResults';

/** The formatting elements rich text keeps wherever it is shown. */
export const RICH_TAGS: ReadonlySet<string> = new Set([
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
]);

const KEPT_STYLES = new Set([
  'color',
  'font-size',
  'font-weight',
  'font-style',
  'text-decoration',
  'text-decoration-line',
]);

const NAMED: Record<string, string> = {
  nbsp: '\u00a0',
  amp: '&',
  lt: '<',
  gt: '>',
  quot: '"',
  apos: "'",
  ndash: '–',
  mdash: '—',
  hellip: '…',
  bull: '•',
  middot: '·',
  times: '×',
  laquo: '«',
  raquo: '»',
  lsquo: '‘',
  rsquo: '’',
  ldquo: '“',
  rdquo: '”',
  copy: '©',
  reg: '®',
  deg: '°',
  euro: '€',
  pound: '£',
  trade: '™',
  check: '✓',
};

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

export function decodeEntities(text: string): string {
  if (!text.includes('&')) return text;
  return text.replace(
    /&(#\d+|#x[0-9a-fA-F]+|[a-zA-Z][a-zA-Z0-9]{1,12});/g,
    (whole, ref: string) => {
      if (ref.startsWith('#')) {
        const code = ref[1] === 'x' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
        return code >= 1 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
      }
      return NAMED[ref.toLowerCase()] ?? whole;
    },
  );
}

export function looksLikeHtml(text: string): boolean {
  return /<[a-zA-Z][\s\S]*>/.test(text);
}

function parseBody(html: string): HTMLElement {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  if (!doc.body) throw new Error('no body');
  return doc.body;
}

/** The declarations of a style whose property is allowed and which load or run nothing. */
export function allowedStyle(style: string, allowed: ReadonlySet<string>): string {
  const out: string[] = [];
  for (const decl of style.split(';')) {
    const colon = decl.indexOf(':');
    if (colon < 0) continue;
    const prop = decl.slice(0, colon).trim().toLowerCase();
    if (!allowed.has(prop)) continue;
    if (/url\s*\(/i.test(decl) || /expression/i.test(decl)) continue;
    out.push(decl.trim());
  }
  return out.join('; ');
}

/** What a sanitiser lets through: the elements it keeps and the attributes it copies onto them. */
export interface AllowPolicy {
  keeps(el: Element): boolean;
  copyAttributes(from: Element, to: Element): void;
}

/**
 * Rebuilds the text and the kept elements of src inside dst, in doc; any other element gives
 * way to its children and any other node goes.
 */
export function rebuildAllowed(src: Node, dst: Node, doc: Document, policy: AllowPolicy): void {
  for (const node of Array.from(src.childNodes)) {
    if (node.nodeType === Node.TEXT_NODE) {
      dst.appendChild(doc.createTextNode(node.nodeValue ?? ''));
      continue;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) continue;
    const el = node as Element;
    if (!policy.keeps(el)) {
      rebuildAllowed(el, dst, doc, policy);
      continue;
    }
    const out = doc.createElement(el.tagName.toLowerCase());
    policy.copyAttributes(el, out);
    rebuildAllowed(el, out, doc, policy);
    dst.appendChild(out);
  }
}

const POLICY: AllowPolicy = {
  keeps: (el) => RICH_TAGS.has(el.tagName.toUpperCase()),
  copyAttributes(from, to) {
    const style = from.getAttribute('style');
    if (style !== null) {
      const kept = allowedStyle(style, KEPT_STYLES);
      if (kept) to.setAttribute('style', kept);
    }
    if (from.tagName.toUpperCase() === 'FONT') {
      const color = from.getAttribute('color');
      if (color && /^[#a-zA-Z0-9(),. %]+$/.test(color)) to.setAttribute('color', color);
      const size = from.getAttribute('size');
      if (size !== null && /^[1-7]$/.test(size.trim())) to.setAttribute('size', size.trim());
    }
  },
};

// The same stored text always gives the same output, and pages redraw the same bodies often (a
// thread of hundreds of posts on every reload), so outputs are kept by input. Only strings are
// kept: every caller gets its own nodes when it sets the text.
const sanitised = new KeptResults(2000);

export function sanitiseHtml(text: string | null | undefined): string {
  if (!text) return '';
  if (!looksLikeHtml(text)) {
    return escapeHtml(decodeEntities(text)).replace(/\r\n|\r|\n/g, '<br>');
  }
  const known = sanitised.get(text);
  if (known !== undefined) return known;
  try {
    const body = parseBody(text);
    // The parsed document is inert and new for this text: the output is rebuilt beside the
    // parsed body and leaves only as markup.
    const doc = body.ownerDocument;
    const holder = doc.createElement('div');
    rebuildAllowed(body, holder, doc, POLICY);
    return sanitised.set(text, holder.innerHTML);
  } catch {
    return escapeHtml(text);
  }
}

export function richTextToPlain(text: string | null | undefined): string {
  if (!text) return '';
  if (!looksLikeHtml(text)) return decodeEntities(text);
  try {
    return (parseBody(text).textContent ?? '').replace(/\u00a0/g, ' ');
  } catch {
    return decodeEntities(text);
  }
}

export function plainTextOf(value: unknown): string {
  const text = value === null || value === undefined ? '' : String(value);
  return richTextToPlain(text).replace(/\u00a0/g, ' ');
}

// Names the notes and documents code uses for the same two operations.
export const sanitizeRichHtml = sanitiseHtml;
export const richHtmlToText = richTextToPlain;

export interface SnippetPart {
  text: string;
  mark: boolean;
}

// Search snippets carry [[mark]]…[[/mark]]; split them into parts to render as text.
export function snippetParts(snippet: string | null | undefined): SnippetPart[] {
  const plain = plainTextOf(
    (snippet ?? '').replaceAll('[[mark]]', '\u0001').replaceAll('[[/mark]]', '\u0002'),
  );
  const parts: SnippetPart[] = [];
  const push = (text: string, mark: boolean) => {
    if (text) parts.push({ text, mark });
  };
  let rest = plain;
  for (;;) {
    const open = rest.indexOf('\u0001');
    if (open < 0) break;
    const close = rest.indexOf('\u0002', open + 1);
    if (close < 0) break;
    push(rest.slice(0, open).replaceAll('\u0002', ''), false);
    push(rest.slice(open + 1, close), true);
    rest = rest.slice(close + 1);
  }
  push(rest.replaceAll('\u0001', '').replaceAll('\u0002', ''), false);
  return parts;
}
