// @vitest-environment jsdom
import { column, dep, installFakeApi, item, type FakeBackend } from '../board/testing/fakeApi';
import { useBoard } from '../board/board';
import { api, pickExportPath } from '../ipc/ipc';
import { exportExcelFlow, exportPlanFlow, openPlanText, usePlanImport } from './flows';
import { OTHER_WRITER_PLAN, SUMMARY_ONLY_PLAN } from './testing/planFixtures';
import { setViewKeys } from '../ui/navigation/viewKeys';

vi.mock('../ipc/ipc', async (original) => ({
  ...(await original<typeof import('../ipc/ipc')>()),
  pickExportPath: vi.fn(),
}));

let fb: FakeBackend;
let said: string[];
let saved: { name: string; text: string }[];
let written: { dest: string; text: string }[];

beforeEach(() => {
  vi.restoreAllMocks();
  fb = installFakeApi();
  said = [];
  saved = [];
  written = [];
  useBoard.setState({ boardId: 'b1', bundle: null, view: 'table', say: (t) => said.push(t) });
  vi.spyOn(api, 'saveDocument').mockImplementation(async (_b, name, text) => {
    if (fb.failing.has('saveDocument')) throw fb.failing.get('saveDocument');
    saved.push({ name, text });
    return { name, rel: `b1/${name}`, size: text.length, added_at: 0 };
  });
  vi.spyOn(api, 'writeTextFile').mockImplementation(async (dest, text) => {
    if (fb.failing.has('writeTextFile')) throw fb.failing.get('writeTextFile');
    written.push({ dest, text });
    return dest;
  });
  usePlanImport.setState({ session: null, busy: false });
  // The shell's router hands over the view table; the flows meet only these keys.
  setViewKeys({ table: false, home: true });
});

function addOffice(items = 2) {
  const b = fb.addBoard({
    id: 'b1',
    columns: [column('c1', 'number', 0, { title: 'Cost' })],
    items: Array.from({ length: items }, (_, i) => item(`i${i}`, 'g', i)),
    deps: items > 1 ? [dep('i0', 'i1')] : [],
  });
  b.board.name = 'Office: move';
}

describe('export to a project plan', () => {
  it.each([
    ['an empty project', 0, null, null, null, 'Nothing to export: this project has no items'],
    [
      'a cancelled dialog',
      2,
      null,
      null,
      null,
      'Export cancelled — a copy is still in Files (Office: move (MS Project).xml)',
    ],
    [
      'a refused folder',
      2,
      '/etc/plan.xml',
      'writeTextFile',
      'That location is protected by the operating system.',
      'Saved in Files, but that folder refused the write: That location is protected by the operating system.',
    ],
    [
      'a refused name',
      2,
      null,
      'saveDocument',
      'invalid document name',
      'MS Project export failed: invalid document name',
    ],
    [
      'a chosen file',
      2,
      '/home/me/plan.xml',
      null,
      null,
      'Exported 2 tasks and 1 links → /home/me/plan.xml',
    ],
  ])('ends %s with its notice', async (_, items, dest, failing, failure, notice) => {
    addOffice(items);
    if (failing) fb.failing.set(failing, failure!);
    vi.mocked(pickExportPath).mockResolvedValue(dest);
    await exportPlanFlow();
    expect(said).toEqual([notice]);
  });

  it('offers a one-part name and writes the same text it keeps', async () => {
    addOffice();
    vi.mocked(pickExportPath).mockResolvedValue('/home/me/plan.xml');
    await exportPlanFlow();
    expect(vi.mocked(pickExportPath).mock.calls[0]).toEqual([
      'Office  move (MS Project).xml',
      { name: 'MS Project XML', extensions: ['xml'] },
    ]);
    expect(saved.map((s) => s.name)).toEqual(['Office: move (MS Project).xml']);
    expect(written).toEqual([{ dest: '/home/me/plan.xml', text: saved[0].text }]);
  });
});

describe('export to a spreadsheet', () => {
  it('keeps the workbook in the project files and counts its item rows', async () => {
    addOffice(3);
    await exportExcelFlow();
    expect(saved.map((s) => s.name)).toEqual(['Office: move (Excel).xml']);
    expect(said).toEqual(['Exported 3 rows across 2 sheet(s) to Office: move (Excel).xml']);
  });

  it('says why it failed', async () => {
    await exportExcelFlow();
    expect(said).toEqual([
      'Excel export failed: That project could not be found. It may already have been purged.',
    ]);
  });
});

describe('reading a plan file for import', () => {
  it.each([
    ['a summary row alone', SUMMARY_ONLY_PLAN, 'Skipped the project summary row (UID 0).'],
    [
      'a document type',
      '<!DOCTYPE x><Project/>',
      'Could not read that file: the file declares a document type, which a plan file may not carry.',
    ],
  ])('ends %s with a notice and no dialog', (_, text, notice) => {
    openPlanText(text, 'f.xml');
    expect(said).toEqual([notice]);
    expect(usePlanImport.getState().session).toBeNull();
  });

  it('opens the dialog with the open board as the current one', () => {
    addOffice();
    useBoard.setState({ bundle: fb.bundles.get('b1')! });
    openPlanText(OTHER_WRITER_PLAN, 'racking.xml');
    const session = usePlanImport.getState().session!;
    expect(session.plan.tasks).toHaveLength(4);
    expect(session.fileName).toBe('racking.xml');
    expect(session.current).toEqual({
      id: 'b1',
      name: 'Office: move',
      columns: [{ id: 'c1', title: 'Cost', type: 'number' }],
    });
    useBoard.setState({ view: 'home' });
    openPlanText(OTHER_WRITER_PLAN, 'racking.xml');
    expect(usePlanImport.getState().session!.current).toBeNull();
  });
});
