// @vitest-environment jsdom
// Outside any host: the preview mock answers and the pickers open nothing.
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as ipc from './ipc';

afterEach(() => vi.restoreAllMocks());

describe('preview mock', () => {
  it('starts with no boards', async () => {
    expect(ipc.hasHost()).toBe(false);
    await expect(ipc.api.listBoards()).resolves.toEqual([]);
    await expect(ipc.api.getBoard('b1')).rejects.toBe('Project not found');
  });

  it('answers writes from memory', async () => {
    await expect(ipc.api.createItem('b', 'g', 'x')).resolves.toMatch(/^mock-[0-9a-z]{7}$/);
    const empty = { fired: [], notifications: [], errors: [] };
    await expect(ipc.api.setCell('i', 'c', 1)).resolves.toEqual(empty);
    await expect(ipc.api.bulkSetCell('b', ['i'], 'c', 2)).resolves.toEqual(empty);
    await ipc.saveSetting('k', 'v');
    await expect(ipc.loadSetting('k')).resolves.toBe('v');
  });

  it('draws the saved views of a board in the fixed order', async () => {
    const views = (await ipc.api.listViews('b1')) as { kind: string; name: string }[];
    expect(views.map((v) => v.kind)).toEqual([
      'table',
      'kanban',
      'timeline',
      'workload',
      'docs',
      'calendar',
      'chart',
      'keymilestones',
      'raid',
      'files',
      'automations',
      'baselines',
      'forecast',
      'scrum',
      'dashboard',
      'pnotes',
    ]);
    expect(views[7].name).toBe('Key milestones');
  });

  it('never fails a call for lack of a backend', async () => {
    await expect(ipc.api.notesDue()).resolves.toEqual([]);
    await expect(ipc.api.updateCounts('b')).resolves.toEqual({});
    await expect(ipc.api.purgeDeleted()).resolves.toBe(0);
    await expect(ipc.api.rosterList('b')).resolves.toEqual([]);
    await expect(ipc.api.exportProject('b', '/x')).resolves.toBeNull();
  });
});

describe('pickers and events outside the host', () => {
  it.each([
    ['pickSavePath', () => ipc.pickSavePath('/x'), null, 'Export needs the desktop app.'],
    ['pickOpenPath', () => ipc.pickOpenPath(), null, 'Import needs the desktop app.'],
    ['pickFolder', () => ipc.pickFolder(), null, 'Choosing a folder needs the desktop app.'],
    ['pickFiles', () => ipc.pickFiles(), [], 'Attachments need the desktop app.'],
  ] as const)('%s warns and answers its empty value', async (_n, pick, empty, warning) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(pick()).resolves.toEqual(empty);
    expect(warn).toHaveBeenCalledWith(warning);
  });

  it('onBackendEvent gives a function that does nothing', async () => {
    const off = await ipc.onBackendEvent('automations-fired', () => {});
    expect(off()).toBeUndefined();
  });
});
