// A board as an XML spreadsheet workbook: the sheets (items, links, people), the text of a cell
// value, the sheet-name rules and the writer. Pure.
import { parseIsoDay, toIsoDay, type BoardBundle } from '../board/types';
import { localDateTime, readNumber, xmlText } from './textRules';

export type SheetCell = string | number | Date | null;

export interface SheetSpec {
  name: string;
  header: boolean;
  rows: SheetCell[][];
  /** Points. */
  widths: number[];
  /** The name when `name` has nothing usable; "Sheet" and the position without one. */
  fallback?: string;
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const present = (v: unknown) => v !== null && v !== undefined && v !== '';

/** The local calendar day the board shows for a time or date text; '' when it does not
 *  parse. A day written as year-month-day is that day wherever the clock is. */
function boardDay(v: unknown): string {
  if (!present(v)) return '';
  if (typeof v === 'number') return toIsoDay(v);
  if (typeof v !== 'string') return '';
  const t = parseIsoDay(v);
  return t === null ? '' : toIsoDay(t);
}

export function cellText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  if (Array.isArray(value)) return value.map(cellText).filter(Boolean).join(', ');
  if (!isObj(value)) return String(value);
  if (present(value.text)) return cellText(value.text);
  if (present(value.name)) return cellText(value.name);
  if (present(value.percent)) return `${cellText(value.percent)}%`;
  if ('date' in value) return boardDay(value.date);
  if (['start', 'end', 'from', 'to'].some((k) => k in value)) {
    const from = boardDay(present(value.start) ? value.start : value.from);
    const to = boardDay(present(value.end) ? value.end : value.to);
    return [from, to].filter(Boolean).join(' → ');
  }
  if ('value' in value) return cellText(value.value);
  // The other cell shapes of the board, rather than their JSON.
  if ('checked' in value) return cellText(Boolean(value.checked));
  if (Array.isArray(value.tags)) return cellText(value.tags);
  if ('selected' in value) return cellText(value.selected);
  if (present(value.label) || present(value.url)) return cellText(value.label || value.url);
  if (Array.isArray(value.files)) return cellText(value.files);
  return JSON.stringify(value);
}

/** A people cell as the names of its people (the id where nobody has it). */
function peopleText(value: unknown, names: ReadonlyMap<string, string>): string {
  const ids = isObj(value) ? value.ids : value;
  const list = Array.isArray(ids) ? ids : present(ids) ? [ids] : [];
  return list.map((id) => names.get(String(id)) ?? String(id)).join(', ');
}

const MAX_SHEET_NAME = 31;

/** Names for the sheets in order: forbidden characters made spaces, at most 31 characters,
 *  unique without regard to letter case. */
export function sheetNames(wanted: readonly { name: string; fallback?: string }[]): string[] {
  const used = new Set<string>();
  return wanted.map((w, i) => {
    let base = w.name.replace(/[:\\/?*[\]]/g, ' ').trim();
    if (!base) base = w.fallback ?? `Sheet${i + 1}`;
    base = base.slice(0, MAX_SHEET_NAME);
    let name = base;
    for (let n = 2; used.has(name.toLowerCase()); n++) {
      const suffix = ` (${n})`;
      name = base.slice(0, MAX_SHEET_NAME - suffix.length) + suffix;
    }
    used.add(name.toLowerCase());
    return name;
  });
}

export function buildSheetsFromBoard(bundle: BoardBundle): SheetSpec[] {
  const live = bundle.items.filter((i) => !i.deleted_at);
  const columns = bundle.columns.filter((c) => !c.hidden);
  const cells = new Map<string, unknown>();
  for (const c of bundle.cells) cells.set(`${c.item_id}\u0000${c.column_id}`, c.value);
  const groups = new Map(bundle.groups.map((g) => [g.id, g.title]));
  const people = new Map(bundle.people.map((p) => [p.id, p.name]));

  const board: SheetSpec = {
    name: bundle.board.name || 'Tasks',
    fallback: 'Tasks',
    header: true,
    rows: [['Group', 'Item', ...columns.map((c) => c.title)]],
    widths: [110, 240, ...columns.map(() => 110)],
  };
  for (const item of live) {
    const row: SheetCell[] = [groups.get(item.group_id ?? '') ?? '', item.name];
    for (const c of columns) {
      const v = cells.get(`${item.id}\u0000${c.id}`);
      if (c.type === 'number') row.push(typeof v === 'number' && Number.isFinite(v) ? v : '');
      else if (c.type === 'people') row.push(peopleText(v, people));
      else row.push(cellText(v));
    }
    board.rows.push(row);
  }
  const sheets = [board];

  if (bundle.deps.length) {
    const names = new Map(live.map((i) => [i.id, i.name]));
    sheets.push({
      name: 'Links',
      header: true,
      rows: [
        ['Predecessor', 'Successor', 'Type', 'Lag (days)'],
        ...bundle.deps.map((d) => [
          names.get(d.pred_id) ?? d.pred_id,
          names.get(d.succ_id) ?? d.succ_id,
          d.type || 'FS',
          readNumber(d.lag),
        ]),
      ],
      widths: [220, 220, 70, 90],
    });
  }
  if (bundle.people.length) {
    sheets.push({
      name: 'People',
      header: true,
      rows: [
        ['Name', 'Email', 'Capacity (h/week)'],
        ...bundle.people.map((p) => [p.name, p.email, readNumber(p.capacity_hours)]),
      ],
      widths: [180, 220, 120],
    });
  }
  return sheets;
}

function dataCell(v: SheetCell, style = ''): string {
  const styleAttr = style ? ` ss:StyleID="${style}"` : '';
  if (v === null || v === '') return `<Cell${styleAttr}><Data ss:Type="String"></Data></Cell>`;
  if (typeof v === 'number' && Number.isFinite(v)) {
    return `<Cell${styleAttr}><Data ss:Type="Number">${String(v)}</Data></Cell>`;
  }
  if (v instanceof Date && !Number.isNaN(v.getTime())) {
    return `<Cell ss:StyleID="sDate"><Data ss:Type="DateTime">${localDateTime(v.getTime())}.000</Data></Cell>`;
  }
  return `<Cell${styleAttr}><Data ss:Type="String">${xmlText(String(v))}</Data></Cell>`;
}

export function writeSpreadsheetXml(sheets: readonly SheetSpec[], title: string): string {
  const out: string[] = [
    '<?xml version="1.0"?>',
    '<?mso-application progid="Excel.Sheet"?>',
    '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"',
    ' xmlns:o="urn:schemas-microsoft-com:office:office"',
    ' xmlns:x="urn:schemas-microsoft-com:office:excel"',
    ' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"',
    ' xmlns:html="http://www.w3.org/TR/REC-html40">',
    ' <DocumentProperties xmlns="urn:schemas-microsoft-com:office:office">',
    `  <Title>${xmlText(title || 'Project')}</Title>`,
    '  <Author>Velora</Author>',
    ' </DocumentProperties>',
    ' <Styles>',
    '  <Style ss:ID="Default" ss:Name="Normal">',
    '   <Alignment ss:Vertical="Bottom"/>',
    '   <Font ss:FontName="Calibri" ss:Size="11"/>',
    '  </Style>',
    '  <Style ss:ID="sHead">',
    '   <Font ss:FontName="Calibri" ss:Size="11" ss:Bold="1" ss:Color="#FFFFFF"/>',
    '   <Interior ss:Color="#2F5597" ss:Pattern="Solid"/>',
    '   <Alignment ss:Vertical="Center"/>',
    '  </Style>',
    '  <Style ss:ID="sDate">',
    '   <NumberFormat ss:Format="Short Date"/>',
    '  </Style>',
    ' </Styles>',
  ];
  const names = sheetNames(sheets);
  sheets.forEach((sheet, i) => {
    const wide = sheet.rows.reduce((most, r) => Math.max(most, r.length), 1);
    out.push(` <Worksheet ss:Name="${xmlText(names[i])}">`);
    out.push(
      `  <Table ss:ExpandedColumnCount="${wide}" ss:ExpandedRowCount="${Math.max(1, sheet.rows.length)}" x:FullColumns="1" x:FullRows="1">`,
    );
    sheet.widths.forEach((w, c) => {
      const width = typeof w === 'number' && Number.isFinite(w) ? Math.max(20, w) : 90;
      out.push(`  <Column ss:Index="${c + 1}" ss:AutoFitWidth="0" ss:Width="${width}"/>`);
    });
    sheet.rows.forEach((row, r) => {
      const head = sheet.header && r === 0;
      out.push(head ? '  <Row ss:StyleID="sHead">' : '  <Row>');
      for (const v of row) {
        out.push('   ' + (head ? dataCell(v === null ? '' : String(v), 'sHead') : dataCell(v)));
      }
      out.push('  </Row>');
    });
    out.push('  </Table>');
    out.push('  <WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel">');
    if (sheet.header) {
      out.push(
        '   <FreezePanes/>',
        '   <FrozenNoSplit/>',
        '   <SplitHorizontal>1</SplitHorizontal>',
        '   <TopRowBottomPane>1</TopRowBottomPane>',
        '   <ActivePane>2</ActivePane>',
      );
    }
    out.push('  </WorksheetOptions>');
    out.push(' </Worksheet>');
  });
  out.push('</Workbook>');
  return out.join('\n') + '\n';
}
