// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { boardRecord, column, emptyBundle, item } from '../../board/testing/fakeApi';
import type { FileRef } from '../../board/types';
import { api, pickFiles } from '../../ipc/ipc';
import { DialogHost, useDialogQueue } from '../../ui/Dialog';
import { FilesView } from './FilesView';

vi.mock('../../ipc/ipc', async (original) => ({
  ...(await original<typeof import('../../ipc/ipc')>()),
  pickFiles: vi.fn(),
}));

const ref = (name: string, added_at = 1): FileRef => ({
  name,
  rel: `b1/x_${name}`,
  size: 2048,
  added_at,
});

let saved: FileRef[][] = [];

function setBoard(projectFiles: FileRef[]) {
  const bundle = emptyBundle(boardRecord('b1', 'Alpha'));
  bundle.columns = [column('f', 'files', 0, { title: 'Files' })];
  bundle.items = [item('i1', 'g1', 0, { name: 'Launch' })];
  bundle.cells = [{ item_id: 'i1', column_id: 'f', value: { files: [ref('spec.pdf', 5)] } }];
  const views = [
    { id: 'v1', board_id: 'b1', name: 'Files', kind: 'files', config: { projectFiles }, pos: 0 },
  ];
  useBoard.setState({
    bundle,
    boardId: 'b1',
    views,
    activeViewId: 'v1',
    toast: null,
    config: () => useBoard.getState().views[0].config,
    patchConfig: async (patch: Record<string, unknown>) => {
      saved.push(patch.projectFiles as FileRef[]);
      const v = useBoard.getState().views[0];
      useBoard.setState({ views: [{ ...v, config: { ...v.config, ...patch } }] });
    },
  } as never);
}

beforeEach(() => {
  saved = [];
  localStorage.clear();
  useDialogQueue.setState({ queue: [] });
  vi.spyOn(api, 'getFilesRoot').mockResolvedValue({ folder: '/data/files', custom: false });
  vi.spyOn(api, 'getProjectFolder').mockResolvedValue({
    folder: '/data/files/Alpha/files',
    name: 'Alpha',
    archived: false,
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const toast = () => useBoard.getState().toast;

it('puts uploaded files in front of the earlier ones and counts them', async () => {
  setBoard([ref('old.txt')]);
  vi.mocked(pickFiles).mockResolvedValue(['/home/a.png', '/home/b.csv']);
  const attach = vi.spyOn(api, 'attachFiles').mockResolvedValue([ref('a.png'), ref('b.csv')]);
  render(<FilesView />);
  fireEvent.click(screen.getByRole('button', { name: 'Upload' }));
  await waitFor(() => expect(toast()).toBe('2 files uploaded'));
  expect(attach).toHaveBeenCalledWith('b1', ['/home/a.png', '/home/b.csv']);
  expect(saved).toEqual([[ref('a.png'), ref('b.csv'), ref('old.txt')]]);
  const names = [...document.querySelectorAll('[aria-label="Project files"] .fv-name')].map(
    (n) => n.textContent,
  );
  expect(names).toEqual(['a.png', 'b.csv', 'old.txt']);
});

it.each([
  ['no files picked', [], null, 'Uploading files needs the desktop app.'],
  ['a refused upload', ['/x'], 'Not a file: /x', 'Upload failed: Not a file: /x'],
])('%s says so and keeps the list', async (_case, paths, error, said) => {
  setBoard([ref('old.txt')]);
  vi.mocked(pickFiles).mockResolvedValue(paths);
  vi.spyOn(api, 'attachFiles').mockRejectedValue(error);
  render(<FilesView />);
  fireEvent.click(screen.getByRole('button', { name: 'Upload' }));
  await waitFor(() => expect(toast()).toBe(said));
  expect(saved).toEqual([]);
});

it('removes a project file from the list even when its stored copy is already gone', async () => {
  setBoard([ref('a.txt'), ref('b.txt')]);
  const remove = vi.spyOn(api, 'removeAttachment').mockRejectedValue('No such file');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  render(
    <>
      <FilesView />
      <DialogHost />
    </>,
  );
  const row = screen.getByText('a.txt').closest('.fv-row')!;
  fireEvent.click(row.querySelector('button')!);
  await screen.findByText('Delete “a.txt”?');
  fireEvent.click(screen.getAllByRole('button', { name: 'Delete' }).at(-1)!);
  await waitFor(() => expect(toast()).toBe('File deleted'));
  expect(remove).toHaveBeenCalledWith('b1/x_a.txt');
  expect(saved).toEqual([[ref('b.txt')]]);
});

it('shows an attachment with its item and the open failure in the file’s own words', async () => {
  setBoard([]);
  vi.spyOn(api, 'openAttachment').mockRejectedValue('The file is missing');
  render(<FilesView />);
  expect(screen.getByText('Item attachments')).toBeTruthy();
  expect(screen.getByText('1 file · 2 KB')).toBeTruthy();
  await act(async () => fireEvent.click(screen.getByTitle('Open spec.pdf')));
  expect(toast()).toBe('Could not open spec.pdf: The file is missing');
  fireEvent.change(screen.getByPlaceholderText('Search files, items or subitems…'), {
    target: { value: 'zzz' },
  });
  expect(screen.getByText('No files match “zzz”.')).toBeTruthy();
  expect(screen.getByText('0 of 1')).toBeTruthy();
});

it('lists the files of updates and none whose stored copy is gone', async () => {
  setBoard([ref('kept.txt'), ref('lost.txt')]);
  const list = vi.spyOn(api, 'listBoardFiles').mockResolvedValue({
    updates: [{ ...ref('minutes.docx', 9), item_id: 'i1' }],
    missing: ['b1/x_lost.txt', 'b1/x_spec.pdf'],
  });
  render(<FilesView />);
  await screen.findByText('minutes.docx');
  expect(list).toHaveBeenCalledWith('b1');
  const names = (label: string) =>
    [...document.querySelectorAll(`[aria-label="${label}"] .fv-name`)].map(
      (n) => n.firstChild?.textContent,
    );
  expect(names('Project files')).toEqual(['kept.txt']);
  expect(names('Item attachments')).toEqual(['minutes.docx']);
  expect(screen.getByText('1 file · 2 KB')).toBeTruthy();
});
