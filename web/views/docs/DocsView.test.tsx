// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { loadDocuments, saveDocuments } from '../../documents/store';
import { fixtureBundle, fixtureDoc } from '../../documents/testing';
import { api } from '../../ipc/ipc';
import { DialogHost, useDialogQueue } from '../../ui/Dialog';
import { DocsView } from './DocsView';

const file = { name: 'Plan.html', rel: 'b1/Plan.html', size: 10, added_at: 1 };

beforeEach(() => {
  localStorage.clear();
  useDialogQueue.setState({ queue: [] });
  useBoard.setState({ bundle: fixtureBundle(), boardId: 'b1', toast: null } as never);
  saveDocuments([
    { ...fixtureDoc([]), id: 'd1', title: 'Plan', updatedAt: Date.now(), file, draft: false },
    { ...fixtureDoc([]), id: 'd2', title: 'Review', updatedAt: Date.now() - 1000 },
    { ...fixtureDoc([]), id: 'd3', boardId: 'b2', title: 'Elsewhere' },
  ]);
  render(
    <>
      <DocsView />
      <DialogHost />
    </>,
  );
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const titles = () => [...document.querySelectorAll('.dv-card-title')].map((t) => t.textContent);
const menu = async (title: string, entry: string) => {
  fireEvent.click(await screen.findByRole('button', { name: `More actions for ${title}` }));
  fireEvent.click(screen.getByRole('menuitem', { name: entry }));
};

it('lists the board’s documents, newest first, and searches their titles', async () => {
  await waitFor(() => expect(titles()).toEqual(['Plan', 'Review']));
  expect(screen.getByText('2 documents')).toBeTruthy();
  fireEvent.change(screen.getByPlaceholderText('Search documents…'), { target: { value: 'zz' } });
  expect(screen.getByText('No documents match your search.')).toBeTruthy();
});

it('duplicates a saved document as a draft without its file, right after it', async () => {
  await menu('Plan', 'Duplicate');
  const list = loadDocuments();
  expect(list.map((d) => d.title)).toEqual(['Plan', 'Plan (copy)', 'Review', 'Elsewhere']);
  expect([list[1].draft, list[1].file]).toEqual([true, null]);
  await waitFor(() => expect(titles()).toContain('Plan (copy)'));
});

it('renames with the trimmed name', async () => {
  await menu('Review', 'Rename');
  fireEvent.change(await screen.findByLabelText('Document name'), {
    target: { value: ' Final review ' },
  });
  fireEvent.click(screen.getByRole('button', { name: 'Save' }));
  await waitFor(() => expect(titles()).toContain('Final review'));
  expect(loadDocuments().find((d) => d.id === 'd2')?.title).toBe('Final review');
});

it('deletes the record even when its stored file cannot be removed', async () => {
  const remove = vi.spyOn(api, 'removeAttachment').mockRejectedValue('gone');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  await menu('Plan', 'Delete');
  await screen.findByText('Delete “Plan”?');
  await act(async () => fireEvent.click(screen.getAllByRole('button', { name: 'Delete' }).at(-1)!));
  await waitFor(() => expect(titles()).toEqual(['Review']));
  expect(remove).toHaveBeenCalledWith('b1/Plan.html');
  expect(loadDocuments().map((d) => d.id)).toEqual(['d2', 'd3']);
});
