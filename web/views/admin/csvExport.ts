// The administration page's CSV files: every cell quoted, formula-like texts defused with an
// apostrophe (a spreadsheet would run them), CR LF rows and a byte-order mark for Excel.

export type Cell = string | number | boolean | null | undefined;

const FORMULA_START = ['=', '+', '-', '@', '\t', '\r'];

export function csv_cell(value: Cell): string {
  let text = value === null || value === undefined ? '' : String(value);
  if (text !== '' && FORMULA_START.includes(text[0])) text = "'" + text;
  return '"' + text.replace(/"/g, '""') + '"';
}

export function csv_text(rows: Cell[][]): string {
  return '\uFEFF' + rows.map((r) => r.map(csv_cell).join(',')).join('\r\n');
}

/** base + "-" + the UTC date as year-month-day + ".csv". */
export function csv_file_name(base: string, now: Date = new Date()): string {
  return base + '-' + now.toISOString().slice(0, 10) + '.csv';
}

/** Hands the rows to the browser's download. */
export function download_csv(base: string, rows: Cell[][]): void {
  const blob = new Blob([csv_text(rows)], { type: 'text/csv;charset=utf-8' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = csv_file_name(base);
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

/** A local time for a file: 2024-05-01 09:30; "" when missing or invalid. */
export function file_time(ms: number | null | undefined): string {
  if (ms === null || ms === undefined) return '';
  const d = new Date(ms < 1e12 ? ms * 1000 : ms);
  if (Number.isNaN(d.getTime())) return '';
  const two = (n: number) => String(n).padStart(2, '0');
  return (
    `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}`
  );
}
