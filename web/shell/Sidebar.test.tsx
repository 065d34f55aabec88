// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../board/board';
import { boardRecord, emptyBundle } from '../board/testing/fakeApi';
import type { Board } from '../board/types';
import { DialogHost, useDialogQueue } from '../ui/Dialog';
import { api } from '../ipc/ipc';
import { Sidebar } from './Sidebar';
import { useSidebarData } from './sidebar/actions';

const board = boardRecord;
const bundleOf = emptyBundle;

let boards: Board[];

beforeEach(() => {
  localStorage.clear();
  useDialogQueue.setState({ queue: [] });
  boards = [board('a', 'Roadmap'), board('b', 'Office move')];
  vi.spyOn(api, 'listBoards').mockImplementation(async () => boards);
  vi.spyOn(api, 'getBoard').mockImplementation(async (id: string) =>
    bundleOf(boards.find((b) => b.id === id) ?? board(id, id)),
  );
  vi.spyOn(api, 'listViews').mockResolvedValue([]);
  vi.spyOn(api, 'saveView').mockResolvedValue('v');
  vi.spyOn(api, 'updateCounts').mockResolvedValue({});
  useBoard.setState({
    boards,
    archivedBoards: [],
    boardId: null,
    bundle: null,
    view: 'home',
    toast: null,
    loading: false,
  });
  useSidebarData.getState().reload();
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const settle = () => act(async () => {});
const toast = () => useBoard.getState().toast;
const projectRow = (name: string) =>
  screen
    .getAllByText(name)
    .find((el) => el.closest('.sb-project'))!
    .closest('.sb-project')!;

function mount() {
  return render(
    <>
      <Sidebar />
      <DialogHost />
    </>,
  );
}

describe('new project flow', () => {
  it('refuses a name used by another project (case and blanks aside), keeping the typed name', async () => {
    const create = vi.spyOn(api, 'createBoard').mockResolvedValue('n1');
    vi.spyOn(api, 'createGroup').mockResolvedValue('g1');
    const items = vi.spyOn(api, 'createItem').mockResolvedValue('i');
    mount();
    act(() => void window.dispatchEvent(new CustomEvent('velora:new-project')));
    const name = (await screen.findByLabelText('Project name')) as HTMLInputElement;
    expect(name.value).toBe('New Project');

    fireEvent.change(name, { target: { value: '  roadmap ' } });
    fireEvent.click(screen.getByText('Create project'));
    await settle();
    expect(toast()).toBe(
      'This workspace already has a project named “roadmap” — pick a different name',
    );
    const again = (await screen.findByLabelText('Project name')) as HTMLInputElement;
    expect(again.value).toBe('roadmap');
    expect(create).not.toHaveBeenCalled();

    boards = [...boards, board('n1', 'Launch')];
    fireEvent.change(again, { target: { value: 'Launch' } });
    // The built-in tracker is offered first; this project starts blank.
    fireEvent.click(screen.getByText('Blank board'));
    fireEvent.click(screen.getByText('Create project'));
    await waitFor(() => expect(toast()).toBe('Blank board created'));
    expect(create).toHaveBeenCalledWith(
      'Launch',
      '',
      'project',
      false,
      undefined,
      expect.objectContaining({ description: '' }),
    );
    expect(items.mock.calls.map((c) => c.slice(1))).toEqual([
      ['g1', 'Item 1'],
      ['g1', 'Item 2'],
      ['g1', 'Item 3'],
    ]);
    expect(useBoard.getState().boardId).toBe('n1');
    expect(useBoard.getState().view).toBe('table');
    expect(JSON.parse(localStorage.getItem('velora.proj-meta')!).n1).toMatchObject({
      description: '',
    });
  });

  it('shows the failure of the create command and stops', async () => {
    vi.spyOn(api, 'createBoard').mockRejectedValue('disk full');
    mount();
    act(() => void window.dispatchEvent(new CustomEvent('velora:new-project')));
    await screen.findByLabelText('Project name');
    fireEvent.click(screen.getByText('Create project'));
    await waitFor(() => expect(toast()).toBe('Could not create the project: disk full'));
    expect(useBoard.getState().boardId).toBeNull();
  });
});

describe('project menu', () => {
  it('renames with the duplicate check and reloads the open board', async () => {
    const rename = vi.spyOn(api, 'renameBoard').mockResolvedValue(null);
    useBoard.setState({ boardId: 'a', bundle: bundleOf(boards[0]) });
    mount();
    fireEvent.contextMenu(projectRow('Office move'));
    fireEvent.click(screen.getByText('Rename'));
    const field = (await screen.findByLabelText('Board name')) as HTMLInputElement;
    expect(field.value).toBe('Office move');
    fireEvent.change(field, { target: { value: 'ROADMAP ' } });
    fireEvent.click(screen.getByText('Save'));
    await waitFor(() =>
      expect(toast()).toBe('This workspace already has a project named “ROADMAP”'),
    );
    expect(rename).not.toHaveBeenCalled();

    fireEvent.contextMenu(projectRow('Roadmap'));
    fireEvent.click(screen.getByText('Rename'));
    fireEvent.change(await screen.findByLabelText('Board name'), {
      target: { value: 'Roadmap 2025' },
    });
    boards = [board('a', 'Roadmap 2025'), boards[1]];
    fireEvent.click(screen.getByText('Save'));
    await waitFor(() => expect(useBoard.getState().bundle?.board.name).toBe('Roadmap 2025'));
    expect(rename).toHaveBeenCalledWith('a', 'Roadmap 2025');
  });

  it('deletes after confirmation and opens the first remaining board', async () => {
    const del = vi.spyOn(api, 'deleteBoard').mockImplementation(async () => {
      boards = boards.filter((b) => b.id !== 'a');
      return null;
    });
    useBoard.setState({ boardId: 'a', bundle: bundleOf(boards[0]) });
    mount();
    fireEvent.click(screen.getByLabelText('More actions for Roadmap'));
    fireEvent.click(screen.getByText('Delete'));
    expect(await screen.findByText('Delete board “Roadmap”?')).toBeTruthy();
    // The project goes to the recycling bin, and the confirmation says for how long.
    expect(screen.getByRole('alertdialog').textContent).toMatch(
      /recycling bin in Settings, where you can restore it for 30 days/,
    );
    fireEvent.click(screen.getByText('Delete board'));
    await waitFor(() => expect(toast()).toBe('Board deleted'));
    expect(del).toHaveBeenCalledWith('a');
    expect(useBoard.getState().boardId).toBe('b');
    expect(screen.queryByText('Roadmap')).toBeNull();
  });

  it('promises in its tooltip only what its menu offers', () => {
    mount();
    const row = projectRow('Roadmap');
    const promised = (row.getAttribute('title') ?? '').split(' — ')[1];
    fireEvent.contextMenu(row);
    const menu = screen.getByRole('menu').textContent ?? '';
    for (const [word, entry] of [
      ['sharing', /Shar/],
      ['rename', /Rename/],
      ['export', /Export/],
    ] as const) {
      if (promised.includes(word)) expect(menu).toMatch(entry);
    }
  });

  it('toggles a favourite and drops it once its board is gone', async () => {
    mount();
    fireEvent.contextMenu(projectRow('Office move'));
    fireEvent.click(screen.getByText('Add to Favourites'));
    expect(toast()).toBe('“Office move” added to Favourites');
    expect(JSON.parse(localStorage.getItem('velora.favourites')!)).toEqual(['b']);
    expect(document.querySelector('.sb-favourites .sb-project')).not.toBeNull();

    boards = [boards[0]];
    act(() => useBoard.setState({ boards }));
    await settle();
    expect(JSON.parse(localStorage.getItem('velora.favourites')!)).toEqual([]);
    expect(screen.getByText('Star a project to pin it here')).toBeTruthy();
  });
});

describe('folders', () => {
  function dataTransfer() {
    const data: Record<string, string> = {};
    return {
      setData: (t: string, v: string) => void (data[t] = v),
      getData: (t: string) => data[t] ?? '',
      get types() {
        return Object.keys(data);
      },
      effectAllowed: '',
      dropEffect: '',
    };
  }

  it('moves a dragged project into a folder, opens it, and keeps projects of a deleted folder', async () => {
    localStorage.setItem(
      'velora.folders',
      JSON.stringify([
        { id: 'f1', name: 'Clients' },
        { id: 'f2', name: 'Internal' },
      ]),
    );
    localStorage.setItem('velora.folder-assign', JSON.stringify({ a: 'f1' }));
    localStorage.setItem('velora.folders-open', JSON.stringify({ f2: false }));
    useSidebarData.getState().reload();
    mount();
    const folder = (id: string) => document.querySelector(`[data-folder-id="${id}"]`)!;
    expect(folder('f1').textContent).toContain('Roadmap');
    expect(folder('f2').textContent).not.toContain('Drop a project here');

    const dt = dataTransfer();
    fireEvent.dragStart(projectRow('Roadmap'), { dataTransfer: dt });
    fireEvent.dragOver(folder('f2'), { dataTransfer: dt });
    fireEvent.drop(folder('f2'), { dataTransfer: dt });
    expect(toast()).toBe('Project moved');
    expect(JSON.parse(localStorage.getItem('velora.folder-assign')!)).toEqual({ a: 'f2' });
    expect(folder('f2').textContent).toContain('Roadmap');
    expect(folder('f1').textContent).toContain('Drop a project here');

    fireEvent.contextMenu(folder('f2').querySelector('.sb-folder-head')!);
    fireEvent.click(screen.getByText('Delete folder'));
    fireEvent.click(await screen.findByText('Delete folder', { selector: 'button.btn' }));
    await waitFor(() => expect(toast()).toBe('Folder deleted — projects kept'));
    expect(document.querySelector('[data-folder-id="f2"]')).toBeNull();
    expect(JSON.parse(localStorage.getItem('velora.folder-assign')!)).toEqual({});
    expect(projectRow('Roadmap').closest('.sb-folder')).toBeNull();
  });

  it('keeps the collapsed state across a restart', () => {
    const { unmount } = mount();
    act(() => void window.dispatchEvent(new CustomEvent('velora:toggle-sidebar')));
    expect(localStorage.getItem('velora.sb')).toBe('1');
    unmount();
    mount();
    expect(document.querySelector('nav.sidebar')!.classList.contains('collapsed')).toBe(true);
    expect(screen.getByLabelText('Expand sidebar (Ctrl+B)')).toBeTruthy();
  });
});

describe('refresh', () => {
  it('returns to Home with a toast when the open board leaves the list', async () => {
    vi.useFakeTimers();
    try {
      useBoard.setState({ boardId: 'a', bundle: bundleOf(boards[0]), view: 'table' });
      mount();
      boards = [boards[1]];
      await act(async () => void vi.advanceTimersByTime(30_000));
      expect(useBoard.getState().view).toBe('home');
      expect(useBoard.getState().boardId).toBeNull();
      expect(toast()).toBe('You no longer have access to that project.');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('narrow window', () => {
  it('opens the sidebar over a dimmed page from ☰ and closes it on navigation', () => {
    vi.stubGlobal('matchMedia', (q: string) => ({
      matches: q === '(max-width: 900px)',
      media: q,
      addEventListener: () => {},
      removeEventListener: () => {},
    }));
    mount();
    const nav = document.querySelector('nav.sidebar')!;
    expect(nav.classList.contains('overlay-open')).toBe(false);
    fireEvent.click(screen.getByLabelText('Open sidebar'));
    expect(nav.classList.contains('overlay-open')).toBe(true);
    expect(document.querySelector('.sb-dim')).not.toBeNull();
    fireEvent.click(screen.getByText('Notes'));
    expect(useBoard.getState().view).toBe('notes');
    expect(nav.classList.contains('overlay-open')).toBe(false);
    expect(document.querySelector('.sb-dim')).toBeNull();
  });
});
