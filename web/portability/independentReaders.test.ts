// @vitest-environment jsdom
// The written files as other programs read them: the plan through the Debian planner's
// stylesheet for this format (xsltproc), the workbook through headless LibreOffice. Both tools
// are test-only packages from scripts/bootstrap.sh; a machine without them skips with a reason.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { boardRecord, column, emptyBundle, group, item } from '../board/testing/fakeApi';
import type { BoardBundle } from '../board/types';
import { buildPlanFromBoard } from './planFromBoard';
import { writeProjectXml } from './planWriter';
import { buildSheetsFromBoard, writeSpreadsheetXml } from './spreadsheet';

const STYLESHEET = '/usr/share/planner/stylesheets/msp2planner.xsl';
const onPath = (tool: string) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;

const noXslt = !onPath('xsltproc')
  ? 'xsltproc is not installed (scripts/bootstrap.sh installs it)'
  : !existsSync(STYLESHEET)
    ? `${STYLESHEET} is missing (package planner-data, scripts/bootstrap.sh installs it)`
    : '';
const noOffice = onPath('soffice')
  ? ''
  : 'soffice is not installed (package libreoffice-calc-nogui, scripts/bootstrap.sh installs it)';

let dir = '';
beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'velora-readers-'));
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const utc = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d);
const person = (id: string, name: string) => ({
  id,
  name,
  email: `${id}@example.org`,
  avatar: '',
  color: '',
  tz: '',
  capacity_hours: 37.5,
});

// A small fit-out project: dated work, a milestone, links of three kinds, people on tasks and
// names that need escaping.
function fitOut(): BoardBundle {
  return {
    ...emptyBundle(boardRecord('b1', 'Fit-out & snagging')),
    groups: [group('g1', 0, { title: 'Phase <1>' })],
    columns: [
      column('when', 'timeline', 0, { title: 'Timeline' }),
      column('who', 'people', 1, { title: 'Owner' }),
      column('cost', 'number', 2, { title: 'Cost' }),
      column('st', 'status', 3, { title: 'Status' }),
    ],
    items: [
      item('i1', 'g1', 0, { name: 'Strip out' }),
      item('i2', 'g1', 1, { name: 'Walls "A" & B' }),
      item('i3', 'g1', 2, { name: 'Handover' }),
    ],
    cells: [
      { item_id: 'i1', column_id: 'when', value: { from: utc(2025, 3, 3), to: utc(2025, 3, 7) } },
      { item_id: 'i2', column_id: 'when', value: { from: utc(2025, 3, 10), to: utc(2025, 3, 12) } },
      { item_id: 'i3', column_id: 'when', value: { from: utc(2025, 3, 14), to: utc(2025, 3, 14) } },
      { item_id: 'i1', column_id: 'who', value: { ids: ['p1', 'p2'] } },
      { item_id: 'i2', column_id: 'who', value: { ids: ['p2'] } },
      { item_id: 'i1', column_id: 'cost', value: 1250.5 },
      { item_id: 'i2', column_id: 'st', value: { id: 1, text: 'Working on it' } },
    ],
    deps: [
      { id: 'd1', pred_id: 'i1', succ_id: 'i2', type: 'FS', lag: 1 },
      { id: 'd2', pred_id: 'i2', succ_id: 'i3', type: 'SS', lag: 0 },
      { id: 'd3', pred_id: 'i1', succ_id: 'i3', type: 'FF', lag: 2 },
    ],
    people: [person('p1', 'Ann Lee'), person('p2', 'Bo & Co')],
  };
}

const attrs = (el: Element) =>
  Object.fromEntries(Array.from(el.attributes).map((a) => [a.name, a.value]));

describe.skipIf(noXslt !== '')('the plan file read by the planner stylesheet', () => {
  if (noXslt) it.skip(noXslt, () => {});

  it('gives the same tasks, dates, links and assignments', () => {
    const file = join(dir, 'fit-out.xml');
    writeFileSync(file, writeProjectXml(buildPlanFromBoard(fitOut())));
    const out = execFileSync('xsltproc', ['--nonet', STYLESHEET, file], { encoding: 'utf8' });
    const doc = new DOMParser().parseFromString(out, 'application/xml');
    expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);

    const project = doc.getElementsByTagName('project')[0];
    expect(attrs(project)).toMatchObject({
      name: 'Fit-out & snagging',
      'project-start': '20250303T000000Z',
    });
    const tasks = Array.from(doc.getElementsByTagName('task')).map(attrs);
    // The group is a summary task holding the items.
    expect(tasks.map((t) => [t.id, t.name, t.start, t.end, t.type, t.duration])).toEqual([
      ['1', 'Phase <1>', '20250303T000000Z', '20250314T000000Z', 'normal', String(88 * 3600)],
      ['2', 'Strip out', '20250303T000000Z', '20250307T000000Z', 'normal', String(32 * 3600)],
      ['3', 'Walls "A" & B', '20250310T000000Z', '20250312T000000Z', 'normal', String(16 * 3600)],
      ['4', 'Handover', '20250314T000000Z', '20250314T000000Z', 'milestone', '0'],
    ]);
    const links = Array.from(doc.getElementsByTagName('predecessor')).map((p) => {
      const owner = p.closest('task')!.getAttribute('id');
      const a = attrs(p);
      return [a['predecessor-id'], owner, a.type, a.lag];
    });
    // The stylesheet turns tenths of a minute into seconds.
    expect(links).toEqual([
      ['2', '3', 'FS', String(4800 * 6)],
      ['3', '4', 'SS', '0'],
      ['2', '4', 'FF', String(9600 * 6)],
    ]);
    const resources = Array.from(doc.getElementsByTagName('resource')).map((r) =>
      r.getAttribute('name'),
    );
    expect(resources).toEqual(['Ann Lee', 'Bo & Co']);
    const allocations = Array.from(doc.getElementsByTagName('allocation')).map((a) => [
      a.getAttribute('task-id'),
      a.getAttribute('resource-id'),
    ]);
    expect(allocations).toEqual([
      ['2', '1'],
      ['2', '2'],
      ['3', '2'],
    ]);
  });

  it('keeps groups, sub-items, milestones and finished items', () => {
    const base = fitOut();
    const bundle: BoardBundle = {
      ...base,
      groups: [...base.groups, group('g2', 1, { title: 'Phase 2' })],
      columns: base.columns.map((c) =>
        c.id === 'st'
          ? {
              ...c,
              settings: {
                labels: [
                  { id: 1, text: 'Working on it' },
                  { id: 2, text: 'Done' },
                ],
              },
            }
          : c,
      ),
      items: [
        ...base.items.map((i) => (i.id === 'i3' ? { ...i, group_id: 'g2' } : i)),
        item('s1', 'g1', 3, { name: 'Skip hire', parent_id: 'i1' }),
        item('s2', 'g1', 4, { name: 'Clear site', parent_id: 'i1' }),
        item('s3', 'g1', 5, { name: 'Skip booked', parent_id: 's1' }),
        item('i4', 'g2', 6, { name: 'Snag list' }),
      ],
      cells: [
        ...base.cells,
        { item_id: 'i4', column_id: 'st', value: { id: 2, text: 'Done' } },
        {
          item_id: 's2',
          column_id: 'when',
          value: { from: utc(2025, 3, 4), to: utc(2025, 3, 5), milestone: true },
        },
      ],
    };
    const file = join(dir, 'phases.xml');
    writeFileSync(file, writeProjectXml(buildPlanFromBoard(bundle)));
    const out = execFileSync('xsltproc', ['--nonet', STYLESHEET, file], { encoding: 'utf8' });
    const doc = new DOMParser().parseFromString(out, 'application/xml');
    // Each task with the task it sits in, its kind and how complete it is.
    const tasks = Array.from(doc.getElementsByTagName('task')).map((t) => [
      t.getAttribute('name'),
      t.parentElement?.getAttribute('name') ?? '',
      t.getAttribute('type'),
      t.getAttribute('percent-complete'),
    ]);
    expect(tasks).toEqual([
      ['Phase <1>', '', 'normal', '0'],
      ['Strip out', 'Phase <1>', 'normal', '0'],
      ['Skip hire', 'Strip out', 'normal', '0'],
      ['Skip booked', 'Skip hire', 'normal', '0'],
      ['Clear site', 'Strip out', 'milestone', '0'],
      ['Walls "A" & B', 'Phase <1>', 'normal', '0'],
      ['Phase 2', '', 'normal', '50'],
      ['Handover', 'Phase 2', 'milestone', '0'],
      ['Snag list', 'Phase 2', 'normal', '100'],
    ]);
  });
});

/** Every sheet of the workbook as CSV text, by LibreOffice. */
function sheetsAsCsv(file: string): string[] {
  const out = join(dir, 'csv');
  const profile = pathToFileURL(join(dir, 'lo-profile')).href;
  // Comma, double quote, UTF-8, first line 1, … , and -1 for every sheet into its own file.
  const filter = 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1';
  execFileSync(
    'soffice',
    [
      `-env:UserInstallation=${profile}`,
      '--headless',
      '--convert-to',
      filter,
      '--outdir',
      out,
      file,
    ],
    { stdio: 'pipe' },
  );
  return readdirSync(out)
    .filter((f) => f.endsWith('.csv'))
    .sort()
    .map((f) => readFileSync(join(out, f), 'utf8'));
}

describe.skipIf(noOffice !== '')('the workbook read by LibreOffice', () => {
  if (noOffice) it.skip(noOffice, () => {});

  it('gives the same cells on every sheet', () => {
    const file = join(dir, 'fit-out (Excel).xml');
    const bundle = fitOut();
    writeFileSync(file, writeSpreadsheetXml(buildSheetsFromBoard(bundle), bundle.board.name));
    const csv = sheetsAsCsv(file);
    expect(csv).toHaveLength(3);
    const [board, links, people] = csv.map((t) => t.trim().split(/\r?\n/));
    expect(board).toEqual([
      'Group,Item,Timeline,Owner,Cost,Status',
      'Phase <1>,Strip out,2025-03-03 → 2025-03-07,"Ann Lee, Bo & Co",1250.5,',
      'Phase <1>,"Walls ""A"" & B",2025-03-10 → 2025-03-12,Bo & Co,,Working on it',
      'Phase <1>,Handover,2025-03-14 → 2025-03-14,,,',
    ]);
    expect(links).toEqual([
      'Predecessor,Successor,Type,Lag (days)',
      'Strip out,"Walls ""A"" & B",FS,1',
      '"Walls ""A"" & B",Handover,SS,0',
      'Strip out,Handover,FF,2',
    ]);
    expect(people).toEqual([
      'Name,Email,Capacity (h/week)',
      'Ann Lee,p1@example.org,37.5',
      'Bo & Co,p2@example.org,37.5',
    ]);
  });
});
