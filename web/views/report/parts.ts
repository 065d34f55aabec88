// Small HTML pieces the report's sections share. Text always goes in through `esc`; a colour
// goes into a style only after `colourOf` has checked it.
import { esc } from '../../documents/render';
import { contrastText } from '../../registry/cellLogic';

export { esc };

const HEX = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;
export const NEUTRAL = '#8A94A6';

export function colourOf(value: unknown, fallback = NEUTRAL): string {
  return typeof value === 'string' && HEX.test(value) ? value : fallback;
}

/** A whole per cent for a width, kept within 0..100. */
export function pct(n: number): number {
  return Number.isFinite(n) ? Math.max(0, Math.min(100, Math.round(n))) : 0;
}

export function bar(percent: number, cls = ''): string {
  return `<div class="bar ${cls}"><span style="width:${pct(percent)}%"></span></div>`;
}

export function tile(label: string, value: string, cls = ''): string {
  return `<div class="tile ${cls}"><div class="tile-value">${esc(value)}</div><div class="tile-label">${esc(label)}</div></div>`;
}

/** A table of texts: every cell is escaped unless given as { html }. */
export type CellHtml = string | { html: string; cls?: string };

export function table(head: string[], rows: CellHtml[][], cls = '', widths: string[] = []): string {
  const th = head
    .map((h, i) => `<th${widths[i] ? ` style="width:${widths[i]}"` : ''}>${esc(h)}</th>`)
    .join('');
  const body = rows
    .map(
      (r) =>
        '<tr>' +
        r
          .map((c) =>
            typeof c === 'string'
              ? `<td>${esc(c)}</td>`
              : `<td${c.cls ? ` class="${c.cls}"` : ''}>${c.html}</td>`,
          )
          .join('') +
        '</tr>',
    )
    .join('');
  return `<table class="grid ${cls}"><thead><tr>${th}</tr></thead><tbody>${body}</tbody></table>`;
}

export function chip(text: string, colour: string): string {
  const fill = colourOf(colour);
  return `<span class="chip" style="background:${fill};color:${contrastText(fill)}">${esc(text)}</span>`;
}

const GB = new Intl.NumberFormat('en-GB', { maximumFractionDigits: 2 });
const GB_MONEY = new Intl.NumberFormat('en-GB', {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});
const GB_ONE = new Intl.NumberFormat('en-GB', {
  minimumFractionDigits: 1,
  maximumFractionDigits: 1,
});

const finite = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);

export const number = (n: unknown) => GB.format(finite(n));
export function money(currency: string, n: unknown): string {
  const v = finite(n);
  return `${v < 0 ? '-' : ''}${currency}${GB_MONEY.format(Math.abs(v))}`;
}
export const oneDecimal = (n: unknown) => GB_ONE.format(finite(n));
