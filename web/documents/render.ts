// One self-contained HTML page for a document. Every piece of document text goes through
// `esc`, and the only value placed in the style sheet is an accent that passed `safeAccent`.
import { safeAccent, type DocField, type DocSection, type WriterDocument } from './model';
import { MONTH_NAMES as MONTHS } from '../board/months';

export interface RenderOptions {
  /** The preview: empty parts show what is missing instead of being left out. */
  draft?: boolean;
  /** The report branding's logo; only an embedded picture is used. */
  logo?: string | null;
}

export function esc(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

export function longDate(d: Date): string {
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

/** YYYY-MM-DD as "3 March 2026"; anything else stays as typed. */
export function formatDateValue(value: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value.trim());
  if (!m) return value;
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12 || day < 1 || day > 31) return value;
  return `${day} ${MONTHS[month - 1]} ${Number(m[1])}`;
}

export function listEntries(value: string): string[] {
  return value
    .split(/\r\n|\r|\n/)
    .map((l) =>
      l
        .trim()
        .replace(/^[-*•]\s*/, '')
        .trim(),
    )
    .filter((l) => l !== '');
}

export function paragraphs(value: string): string[] {
  return value
    .replace(/\r\n|\r/g, '\n')
    .split(/\n[ \t]*\n/)
    .map((p) => p.trim())
    .filter((p) => p !== '');
}

const LOGO = /^data:image\/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/=]+$/;
const missing = (text: string) => `<p class="missing">${esc(text)}</p>`;

function block(f: DocField, draft: boolean): string {
  const label = `<h3>${esc(f.label)}</h3>`;
  switch (f.kind) {
    case 'sign':
      return (
        `<div class="field sign">${label}<table class="sign"><tr>` +
        ['Name', 'Signature', 'Date'].map((c) => `<td><span>${c}</span></td>`).join('') +
        '</tr></table></div>'
      );
    case 'list': {
      const entries = listEntries(f.value);
      if (entries.length === 0)
        return draft ? `<div class="field">${label}${missing('Not completed yet.')}</div>` : '';
      return `<div class="field">${label}<ul>${entries.map((e) => `<li>${esc(e)}</li>`).join('')}</ul></div>`;
    }
    case 'para': {
      const paras = paragraphs(f.value);
      if (paras.length === 0)
        return draft ? `<div class="field">${label}${missing('Not completed yet.')}</div>` : '';
      const body = paras.map((p) => `<p>${esc(p).replace(/\n/g, '<br>')}</p>`).join('');
      return `<div class="field">${label}${body}</div>`;
    }
    case 'items': {
      const table = f.table;
      if (!table || table.rows.length === 0)
        return draft ? `<div class="field">${label}${missing('No items chosen yet.')}</div>` : '';
      const head = table.headers.map((h) => `<th>${esc(h)}</th>`).join('');
      const rows = table.rows
        .map((r) => `<tr>${r.map((c) => `<td>${esc(c)}</td>`).join('')}</tr>`)
        .join('');
      return `<div class="field">${label}<table class="items"><thead><tr>${head}</tr></thead><tbody>${rows}</tbody></table></div>`;
    }
    case 'cards': {
      const cards = f.cards ?? [];
      if (cards.length === 0)
        return draft ? `<div class="field">${label}${missing('No cards chosen yet.')}</div>` : '';
      const body = cards
        .map(
          (c) =>
            `<div class="card"><div class="card-label">${esc(c.label)}</div>` +
            `<div class="card-value">${esc(c.value)}</div>` +
            (c.sub ? `<div class="card-sub">${esc(c.sub)}</div>` : '') +
            '</div>',
        )
        .join('');
      return `<div class="field">${label}<div class="cards">${body}</div></div>`;
    }
    default:
      return '';
  }
}

function section(s: DocSection, n: number, draft: boolean): string {
  const rows = s.fields
    .filter((f) => f.kind === 'text' || f.kind === 'date')
    .map((f) => {
      const value = f.kind === 'date' ? formatDateValue(f.value.trim()) : f.value.trim();
      if (value === '' && !draft) return '';
      const shown = value === '' ? '<span class="missing">—</span>' : esc(value);
      return `<tr><th>${esc(f.label)}</th><td>${shown}</td></tr>`;
    })
    .join('');
  const blocks = s.fields
    .filter((f) => f.kind !== 'text' && f.kind !== 'date')
    .map((f) => block(f, draft))
    .join('');
  let body = (rows ? `<table class="kv">${rows}</table>` : '') + blocks;
  if (body === '') {
    if (!draft) return '';
    body = missing('No fields in this section yet.');
  }
  return `<section><h2><span class="num">${n}</span>${esc(s.title)}</h2>${body}</section>`;
}

function styleSheet(accent: string, paper: string): string {
  return `@page{size:${paper === 'Letter' ? 'Letter' : 'A4'};margin:18mm}
*{box-sizing:border-box}
body{font-family:system-ui,-apple-system,"Segoe UI",sans-serif;color:#1f2329;margin:0;padding:24px;font-size:13px;line-height:1.5}
header{border-bottom:3px solid ${accent};padding-bottom:12px;margin-bottom:20px}
header img{max-height:48px;max-width:200px;display:block;margin-bottom:8px}
h1{margin:0 0 4px;font-size:24px}
.meta{color:#5f6670}
.badge{display:inline-block;margin-top:6px;padding:2px 10px;border-radius:10px;background:${accent};color:#fff;font-size:12px}
h2{font-size:16px;color:${accent};margin:22px 0 8px}
h2 .num{display:inline-block;min-width:24px}
h3{font-size:13px;margin:12px 0 4px}
table{border-collapse:collapse;width:100%}
.kv th{text-align:left;width:32%;font-weight:600;padding:4px 8px 4px 0;vertical-align:top}
.kv td{padding:4px 0}
.items th,.items td{border:1px solid #d7dbe0;padding:4px 6px;text-align:left}
.items th{background:#f2f4f7}
.sign td{border:1px solid #9aa1ab;height:56px;vertical-align:bottom;width:33%;padding:4px 6px;color:#5f6670;font-size:11px}
.cards{display:flex;flex-wrap:wrap;gap:8px}
.card{border:1px solid #d7dbe0;border-top:3px solid ${accent};padding:8px 10px;min-width:120px}
.card-value{font-size:20px;font-weight:700}
.card-label,.card-sub{color:#5f6670;font-size:11px}
.missing{color:#9aa1ab;font-style:italic}
footer{display:flex;justify-content:space-between;border-top:1px solid #d7dbe0;margin-top:28px;padding-top:8px;color:#5f6670;font-size:11px}`;
}

export function renderDocument(doc: WriterDocument, opts: RenderOptions = {}): string {
  const draft = opts.draft === true;
  const accent = safeAccent(doc.accent);
  const meta = [
    doc.boardName,
    doc.reference.trim() ? `Ref ${doc.reference.trim()}` : '',
    doc.version.trim() ? `v${doc.version.trim()}` : '',
  ].filter((p) => p !== '');
  const logo = opts.logo && LOGO.test(opts.logo) ? `<img src="${esc(opts.logo)}" alt="">` : '';
  const sections = doc.sections.map((s, i) => section(s, i + 1, draft)).join('');
  return (
    '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
    `<title>${esc(doc.title)}</title><style>${styleSheet(accent, doc.paper)}</style></head><body>` +
    `<header>${logo}<h1>${esc(doc.title)}</h1><div class="meta">${esc(meta.join(' · '))}</div>` +
    `<span class="badge">${esc(doc.status)}</span></header>${sections}` +
    `<footer><span>Velora</span><span>${esc(longDate(new Date(doc.updatedAt)))}</span></footer>` +
    '</body></html>'
  );
}
