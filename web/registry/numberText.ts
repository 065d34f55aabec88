// Numbers as the cells and footers show them: the sort key of a value, the number format with
// its unit, and the footer totals, which leave empty cells out.
import { isWholeNumberText, leadingNumber, numberFormat } from './formula/values';

type Settings = Record<string, unknown>;

/** A value's number for sorting and totals: the number, else its leading decimal number, else 0. */
export function numKey(v: unknown): number {
  if (typeof v === 'number') return v;
  if (typeof v === 'string') return leadingNumber(v.trim()) ?? 0;
  return 0;
}

const PREFIX_UNITS = ['£', '$', '€', '¥'];

export function formatNumber(v: unknown, settings: Settings): string {
  if (v === null || v === undefined || v === '') return '—';
  const n =
    typeof v === 'number'
      ? v
      : typeof v === 'string' && isWholeNumberText(v)
        ? Number(v.trim())
        : NaN;
  if (!Number.isFinite(n)) return '—';
  const decimals = typeof settings.decimals === 'number' ? settings.decimals : null;
  const text = numberFormat(decimals ?? 0, decimals ?? 2, settings.thousands !== false).format(n);
  const unit = typeof settings.unit === 'string' ? settings.unit : '';
  if (unit === '') return text;
  const pos =
    settings.unitPos === 'prefix' || settings.unitPos === 'suffix'
      ? settings.unitPos
      : PREFIX_UNITS.includes(unit)
        ? 'prefix'
        : 'suffix';
  return pos === 'prefix' ? unit + text : `${text} ${unit}`;
}

export const AGG_CYCLE = ['auto', 'sum', 'avg', 'min', 'max', 'count', 'none'] as const;

/** The values a total reads: empty cells are left out, not counted as 0. */
export function filledValues(values: readonly unknown[]): unknown[] {
  return values.filter(
    (v) => v !== null && v !== undefined && !(typeof v === 'string' && v.trim() === ''),
  );
}

export function numberFooter(all: readonly unknown[], settings: Settings): string {
  const agg = typeof settings.agg === 'string' ? settings.agg : 'auto';
  if (agg === 'none') return '';
  const values = filledValues(all);
  if (values.length === 0) return '—';
  if (agg === 'count') return `COUNT ${values.length}`;
  const ns = values.map(numKey);
  let result: number;
  let word = agg;
  switch (agg) {
    case 'avg':
      result = ns.reduce((a, b) => a + b, 0) / ns.length;
      break;
    case 'min':
      result = ns.reduce((a, b) => Math.min(a, b));
      break;
    case 'max':
      result = ns.reduce((a, b) => Math.max(a, b));
      break;
    default:
      word = 'sum';
      result = ns.reduce((a, b) => a + b, 0);
  }
  return `${word.toUpperCase()} ${formatNumber(result, settings)}`;
}
