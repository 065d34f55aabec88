// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { NAME_TOO_LONG, useBoard } from '../../board/board';
import { api } from '../../ipc/ipc';
import { useDialogQueue, type NewProject } from '../../ui/Dialog';
import { newProjectFlow } from './actions';

beforeEach(() => {
  localStorage.clear();
  useDialogQueue.setState({ queue: [] });
  vi.spyOn(api, 'listBoards').mockResolvedValue([]);
  vi.spyOn(api, 'templateOverview').mockRejectedValue(new Error('not on this server'));
  vi.spyOn(api, 'listTemplates').mockResolvedValue([
    { id: 't1', name: 'Fit-out', columns: 2, groups: 1, items: 3, scope: 'items' },
  ]);
  vi.spyOn(api, 'createBoard').mockResolvedValue('n1');
  vi.spyOn(api, 'getBoard').mockRejectedValue(new Error('no board in this test'));
  useBoard.setState({
    refreshBoards: async () => {},
    loadBoard: async () => {},
    toast: null,
  });
});

afterEach(() => vi.restoreAllMocks());

// Answers the new-project dialog once it shows, choosing the given start.
const details = { description: 'Ground floor first', color: '#f00' };

async function answer(template: string, name = 'Plot 9') {
  await vi.waitFor(() => expect(useDialogQueue.getState().queue).toHaveLength(1));
  const req = useDialogQueue.getState().queue[0];
  if (req.kind !== 'newproj') throw new Error(req.kind);
  useDialogQueue.getState().shift();
  const out: NewProject = {
    name,
    description: 'Ground floor first',
    template,
    folder: '',
    start: '2026-01-05',
    color: '#f00',
  };
  req.resolve(out);
  return { templates: req.templates ?? [], value: req.value };
}

const toast = () => useBoard.getState().toast;

it('offers blank, default, the built-ins and the saved templates, and applies a saved one over the scaffold', async () => {
  const apply = vi.spyOn(api, 'applySavedTemplate').mockResolvedValue(null);
  const done = newProjectFlow();
  const offered = (await answer('saved:t1')).templates;
  await done;
  expect(offered.map((t) => t.id)).toEqual([
    'blank',
    'default',
    'projects',
    'tasks',
    'crm',
    'bugs',
    'prince2',
    'pmbok',
    'agile',
    'scrum',
    'saved:t1',
  ]);
  // The details typed in the dialog go with the project, so its members see them too.
  expect(api.createBoard).toHaveBeenCalledWith('Plot 9', '', 'project', true, undefined, {
    description: 'Ground floor first',
    color: '#f00',
  });
  expect(apply).toHaveBeenCalledWith('n1', 't1', true);
  expect(toast()).toBe('Created from Fit-out');
});

it('keeps the new project when its template cannot be applied, and says so', async () => {
  vi.spyOn(api, 'applySavedTemplate').mockRejectedValue(new Error('Template not found'));
  const done = newProjectFlow();
  await answer('saved:t1');
  await done;
  expect(toast()).toBe(
    'Project created, but the template could not be applied: Template not found',
  );
});

it('a built-in starts without the scaffold', async () => {
  const done = newProjectFlow();
  await answer('crm');
  await done;
  expect(api.createBoard).toHaveBeenCalledWith('Plot 9', '', 'project', false, undefined, details);
  expect(toast()).toBe('Created from Client pipeline');
});

// Project names take the item names' limit of 255 characters, counted as characters.
it.each([
  ['x'.repeat(255), true],
  ['é'.repeat(255), true],
  ['x'.repeat(256), false],
  ['🚀'.repeat(256), false],
])('a name of %#: created %s, else asked again with the name kept', async (name, fits) => {
  const done = newProjectFlow();
  await answer('blank', name);
  if (fits) {
    await done;
    expect(api.createBoard).toHaveBeenCalledWith(name, '', 'project', false, undefined, details);
    return;
  }
  await vi.waitFor(() => expect(toast()).toBe(NAME_TOO_LONG));
  const again = await answer('blank', 'Plot 9');
  expect(again.value).toBe(name);
  await done;
  expect(vi.mocked(api.createBoard).mock.calls.map((c) => c[0])).toEqual(['Plot 9']);
});
