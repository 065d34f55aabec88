// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { NotOnServerError } from '../../ipc/ipc';
import { exportProjectFlow, importProjectFlow } from './projectFile';

const m = vi.hoisted(() => ({
  hasHost: vi.fn(),
  pickExport: vi.fn(),
  pickOpen: vi.fn(),
  exportProject: vi.fn(),
  importProject: vi.fn(),
  listBoards: vi.fn(),
  openProject: vi.fn(),
}));

vi.mock('../../ipc/ipc', async (orig) => {
  const real = await orig<typeof import('../../ipc/ipc')>();
  return {
    ...real,
    hasHost: m.hasHost,
    pickExportPath: m.pickExport,
    pickOpenPath: m.pickOpen,
    api: {
      ...real.api,
      exportProject: m.exportProject,
      importProject: m.importProject,
      listBoards: m.listBoards,
    },
  };
});
vi.mock('../../ui/navigation/openProject', () => ({ openProject: m.openProject }));

const board = { id: 'b1', name: 'Roadmap: Q3/Q4' };
const toast = () => useBoard.getState().toast;
const docsChanged = vi.fn();

beforeEach(() => {
  for (const f of Object.values(m)) f.mockReset();
  m.hasHost.mockReturnValue(true);
  m.listBoards.mockResolvedValue([]);
  useBoard.setState({ boardId: 'b1', bundle: {} as never, toast: null });
  window.addEventListener('velora:docs-changed', docsChanged);
});
afterEach(() => {
  window.removeEventListener('velora:docs-changed', docsChanged);
  docsChanged.mockReset();
  vi.restoreAllMocks();
});

describe('export', () => {
  it.each([
    [
      'a chosen path',
      '/home/me/files/Roadmap Q3 Q4.velora',
      null,
      'Exported → /home/me/files/Roadmap Q3 Q4.velora',
      1,
    ],
    ['a cancelled dialog', null, null, 'Export cancelled — nothing was saved', 0],
    [
      'a refused write',
      '/root/x.velora',
      'Permission denied (os error 13)',
      'Permission denied (os error 13)',
      0,
    ],
    [
      'a team server without project files',
      '/home/me/x.velora',
      new NotOnServerError('export_project'),
      "This feature isn't on the company server yet, so nothing was saved (export_project). " +
        'It still works in the Solo app.',
      0,
    ],
  ])('%s', async (_, dest, failure, said, events) => {
    m.pickExport.mockResolvedValue(dest);
    if (failure) m.exportProject.mockRejectedValue(failure);
    else m.exportProject.mockResolvedValue(dest);
    await exportProjectFlow(board);
    expect(m.pickExport).toHaveBeenCalledWith('Roadmap Q3 Q4.velora');
    expect(m.exportProject).toHaveBeenCalledTimes(dest ? 1 : 0);
    if (dest) expect(m.exportProject).toHaveBeenCalledWith('b1', dest);
    expect(toast()).toBe(said);
    expect(docsChanged).toHaveBeenCalledTimes(events);
    expect(m.openProject).not.toHaveBeenCalled();
  });

  it('opens the project named in the menu first', async () => {
    useBoard.setState({ boardId: 'other' });
    m.pickExport.mockResolvedValue(null);
    await exportProjectFlow(board);
    expect(m.openProject).toHaveBeenCalledWith('b1');
    expect(m.openProject.mock.invocationCallOrder[0]).toBeLessThan(
      m.pickExport.mock.invocationCallOrder[0],
    );
  });

  it.each([
    ['export', () => exportProjectFlow(board), m.pickExport, m.exportProject],
    ['import', () => importProjectFlow(), m.pickOpen, m.importProject],
  ])('%s shows a dialog the host refused in its own words', async (_, run, pick, command) => {
    pick.mockRejectedValue('The save dialog is not available here.');
    await run();
    expect(command).not.toHaveBeenCalled();
    expect(toast()).toBe('The save dialog is not available here.');
  });

  it('outside the desktop app only tells the console', async () => {
    m.hasHost.mockReturnValue(false);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await exportProjectFlow(board);
    expect(warn).toHaveBeenCalledWith('Export needs the desktop app.');
    expect(m.pickExport).not.toHaveBeenCalled();
    expect(toast()).toBeNull();
  });
});

describe('import', () => {
  it('adds the project, reloads the list and opens the copy', async () => {
    m.pickOpen.mockResolvedValue('/home/me/Plan.velora');
    m.importProject.mockResolvedValue('new-id');
    m.listBoards.mockResolvedValue([{ id: 'new-id', name: 'Plan (imported)', archived: 0 }]);
    await importProjectFlow();
    expect(m.importProject).toHaveBeenCalledWith('/home/me/Plan.velora');
    expect(useBoard.getState().boards.map((b) => b.id)).toEqual(['new-id']);
    expect(m.openProject).toHaveBeenCalledWith('new-id');
    expect(toast()).toBe('Project imported');
  });

  it.each([
    ['a cancelled dialog', null, null, null],
    [
      'a file that is not a project',
      '/home/me/notes.velora',
      'That file is not a valid Velora project (.velora) archive.',
      'That file is not a valid Velora project (.velora) archive.',
    ],
  ])('%s changes nothing', async (_, src, failure, said) => {
    m.pickOpen.mockResolvedValue(src);
    m.importProject.mockRejectedValue(failure);
    await importProjectFlow();
    expect(m.importProject).toHaveBeenCalledTimes(src ? 1 : 0);
    expect(m.openProject).not.toHaveBeenCalled();
    expect(toast()).toBe(said);
  });
});
