// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard, type View } from '../../board/board';
import type { BoardBundle } from '../../board/types';
import { DialogHost, useDialogQueue } from '../../ui/Dialog';
import { api } from '../../ipc/ipc';
import { ItemDrawer } from '../drawer/ItemDrawer';
import { record_board_access } from '../../team-server/routing/boardState';
import { HeaderBar } from './ProjectHeader';

const BUNDLE: BoardBundle = {
  board: {
    id: 'b',
    name: 'Roadmap',
    icon: '',
    color: '',
    kind: 'project',
    description: '',
    created_at: 0,
    updated_at: 0,
    archived: 0,
  },
  groups: [{ id: 'g', board_id: 'b', title: 'Phase 1', color: '#333', pos: 0, collapsed: 0 }],
  columns: [
    {
      id: 'st',
      board_id: 'b',
      title: 'Status',
      type: 'status',
      settings: { labels: [{ id: 0, text: 'Done', color: '#080' }] },
      pos: 1,
      width: 150,
      hidden: 0,
    },
  ],
  items: [
    {
      id: 'i1',
      board_id: 'b',
      group_id: 'g',
      parent_id: null,
      name: 'Survey',
      pos: 1,
      created_at: 0,
      updated_at: 0,
      deleted_at: null,
    },
  ],
  cells: [],
  deps: [],
  people: [],
  automations: [],
};

const view = (id: string, name: string, kind: string, pos: number, config = {}): View => ({
  id,
  board_id: 'b',
  name,
  kind,
  pos,
  config,
});

beforeEach(() => {
  localStorage.clear();
  useDialogQueue.setState({ queue: [] });
  useBoard.setState({
    boardId: 'b',
    bundle: structuredClone(BUNDLE),
    view: 'table',
    toast: null,
    openItem: null,
    views: [
      view('v1', 'Main Table', 'table', 0),
      view('v2', 'Audit', 'audit', 1),
      view('v3', 'Sprint', 'kanban', 5, {
        pinned: true,
        filters: [{ columnId: 'st', op: 'is', value: 'Done' }],
      }),
    ],
    activeViewId: 'v3',
  } as never);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const mount = () =>
  render(
    <>
      <HeaderBar />
      <ItemDrawer />
      <DialogHost />
    </>,
  );

describe('project header', () => {
  it.each([
    ['viewer', false],
    ['commenter', false],
    ['editor', true],
  ])('a signed-in %s is offered New item and a cover: %s', (role, offered) => {
    localStorage.setItem('velora.server.token', 'tok');
    localStorage.setItem('velora.server.user', JSON.stringify({ id: 'u', email: 'u@x.test' }));
    record_board_access(role, 'company');
    useBoard.setState({ bundle: structuredClone(BUNDLE) });
    mount();
    expect(screen.queryAllByRole('button', { name: 'New item' })).toHaveLength(offered ? 1 : 0);
    expect(screen.queryAllByRole('button', { name: /cover/i })).toHaveLength(offered ? 1 : 0);
    record_board_access('', '');
  });

  it('shows tabs by display name, pinned first, and the active view counts', () => {
    mount();
    const tabs = Array.from(document.querySelectorAll('.vtb-tab')).map(
      (t) => t.querySelector('.vtb-name')!.textContent,
    );
    expect(tabs).toEqual(['Sprint', 'Table', 'Activity log']);
    expect(screen.getByText('Filter (1)').className).toContain('on');
    expect(screen.getByText('Sort (0)').className).not.toContain('on');
    expect(screen.getByText('1 item')).toBeTruthy();
    expect(screen.getByText('Roadmap', { selector: 'b' })).toBeTruthy();
  });

  it('restores the old name on a blank rename and sends nothing', () => {
    const rename = vi.spyOn(api, 'renameBoard').mockResolvedValue(null);
    mount();
    fireEvent.doubleClick(screen.getByTitle(/Double-click to rename/));
    const field = screen.getByLabelText('Project name') as HTMLInputElement;
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(rename).not.toHaveBeenCalled();
    expect(screen.getByTitle(/Double-click to rename/).textContent).toBe('Roadmap');
  });

  it('saves a filtered view as a new view of the same kind with copies of its setup', async () => {
    const save = vi.spyOn(api, 'saveView').mockResolvedValue('v9');
    vi.spyOn(api, 'listViews').mockImplementation(async () => [...useBoard.getState().views]);
    vi.spyOn(api, 'getBoard').mockResolvedValue(structuredClone(BUNDLE));
    mount();
    fireEvent.click(screen.getByText('Save as view'));
    const field = (await screen.findByLabelText('View name')) as HTMLInputElement;
    expect(field.value).toBe('Sprint (filtered)');
    fireEvent.click(screen.getByText('Save view'));
    await waitFor(() => expect(useBoard.getState().toast).toBe('View “Sprint (filtered)” created'));
    expect(save).toHaveBeenCalledWith('b', {
      name: 'Sprint (filtered)',
      kind: 'kanban',
      config: { filters: [{ columnId: 'st', op: 'is', value: 'Done' }], sorts: [], hidden: [] },
    });
    expect(useBoard.getState().activeViewId).toBe('v9');
  });

  it('refuses to delete the main table view from its menu', () => {
    mount();
    fireEvent.contextMenu(screen.getByText('Table', { selector: '.vtb-name' }));
    expect(screen.getByText('The Main Table can’t be deleted')).toBeTruthy();
    expect(screen.queryByText('Delete view')).toBeNull();
  });

  it('adds a new item in the first group and opens it in the drawer', async () => {
    vi.spyOn(api, 'createItem').mockResolvedValue('i2');
    vi.spyOn(api, 'getBoard').mockImplementation(async () => {
      const b = structuredClone(BUNDLE);
      b.items.push({ ...b.items[0], id: 'i2', name: 'New item' });
      return b;
    });
    mount();
    fireEvent.click(screen.getByRole('button', { name: 'New item' }));
    await waitFor(() => expect(useBoard.getState().openItem).toBe('i2'));
    expect(useBoard.getState().view).toBe('table');
    expect(await screen.findByText('New item', { selector: '.drw-title' })).toBeTruthy();
  });
});

describe('item drawer', () => {
  it('posts a local update, renames the item and closes when the item leaves the bundle', async () => {
    const updates: unknown[] = [];
    vi.spyOn(api, 'listUpdates').mockImplementation(async () => updates.slice());
    const add = vi.spyOn(api, 'addUpdate').mockImplementation(async (_i, body) => {
      updates.unshift({ id: 'u1', author: 'Me', body, created_at: Date.now(), files: [] });
      return 'u1';
    });
    vi.spyOn(api, 'updateCounts').mockResolvedValue({ i1: 1 });
    const renameItem = vi.spyOn(api, 'updateItem').mockResolvedValue(null);
    act(() => useBoard.getState().setOpenItem('i1'));
    mount();
    expect(await screen.findByText('No updates yet — start the conversation.')).toBeTruthy();
    expect(document.documentElement.dataset.drawer).toBe('open');
    expect(screen.getByText('Phase 1')).toBeTruthy();

    const post = screen.getByText('Post update') as HTMLButtonElement;
    expect(post.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('Write an update… use @ to mention someone'), {
      target: { value: '  On site Monday  ' },
    });
    fireEvent.click(post);
    await waitFor(() => expect(useBoard.getState().toast).toBe('Update posted'));
    expect(add).toHaveBeenCalledWith('i1', 'On site Monday', null, undefined);
    expect(screen.getByText('On site Monday')).toBeTruthy();
    expect(screen.getByText('Updates (1)')).toBeTruthy();

    fireEvent.click(screen.getByText('Survey', { selector: '.drw-title' }));
    const title = screen.getByLabelText('Item name');
    fireEvent.change(title, { target: { value: 'Site survey' } });
    fireEvent.keyDown(title, { key: 'Enter' });
    expect(renameItem).toHaveBeenCalledWith('i1', { name: 'Site survey' });
    expect(screen.getByText('Site survey', { selector: '.drw-title' })).toBeTruthy();

    act(() => useBoard.setState({ bundle: { ...BUNDLE, items: [] } }));
    expect(document.querySelector('.drawer')).toBeNull();
    expect(document.documentElement.dataset.drawer).toBeUndefined();
  });

  it('links a chosen predecessor, a lag that is no number counting as 0', async () => {
    const setDep = vi.spyOn(api, 'setDependency').mockResolvedValue(null);
    vi.spyOn(api, 'listUpdates').mockResolvedValue([]);
    vi.spyOn(api, 'getBoard').mockResolvedValue(structuredClone(BUNDLE));
    const b = structuredClone(BUNDLE);
    b.items.push({ ...b.items[0], id: 'i2', name: 'Permit' });
    useBoard.setState({ bundle: b, openItem: 'i1' });
    mount();
    fireEvent.click(screen.getByText('Dependencies'));
    const link = screen.getByText('+ Link') as HTMLButtonElement;
    expect(link.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Predecessor'), { target: { value: 'i2' } });
    fireEvent.change(screen.getByLabelText('Lag'), { target: { value: 'soon' } });
    fireEvent.click(link);
    await waitFor(() => expect(setDep).toHaveBeenCalledWith('i2', 'i1', 'FS', 0));
    await waitFor(() => expect(useBoard.getState().toast).toBe('Linked (FS)'));
    expect(screen.getByText('No dependencies yet.', { exact: false })).toBeTruthy();
  });
});
