// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { todayIsoDay } from '../../board/types';
import { loadDocuments, saveDocuments } from '../../documents/store';
import { fixtureBundle, fixtureDoc, field } from '../../documents/testing';
import { api } from '../../ipc/ipc';
import { DialogHost, useDialogQueue } from '../../ui/Dialog';
import { openDocWriter } from './docActions';
import { DocWriterHost } from './DocWriter';

beforeEach(() => {
  localStorage.clear();
  useDialogQueue.setState({ queue: [] });
  useBoard.setState({ bundle: fixtureBundle(), boardId: 'b1', toast: null } as never);
  render(
    <>
      <DocWriterHost />
      <DialogHost />
    </>,
  );
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const open = (docId?: string) =>
  act(() => openDocWriter({ boardId: 'b1', boardName: 'Alpha', docId }));
const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const writer = () => screen.queryByRole('dialog', { name: 'Document writer' });

describe('a new document', () => {
  it('starts from the picked template, pre-filled by label', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: /Change Request/ }));
    expect(screen.getByText('Draft · not saved yet')).toBeTruthy();
    expect(input('Project name').value).toBe('Alpha');
    expect(input('Date raised').value).toBe(todayIsoDay());
    expect(input('Raised by').value).toBe('');
    expect(input('Decision date').value).toBe('');
    expect(screen.getByText('Saves as Change Request — Alpha v1.0.html in this project’s files.'));
  });
});

describe('saving', () => {
  const stored = () => {
    const doc = fixtureDoc([
      {
        title: 'Items',
        fields: [
          field('text', 'Lead', 'Ann'),
          field('items', 'Open work', '', {
            sel: {
              colIds: ['st'],
              colTitles: ['Status'],
              itemIds: [],
              mode: 'all',
              openOnly: true,
            },
          }),
        ],
      },
    ]);
    saveDocuments([
      { ...doc, file: { name: 'old.html', rel: 'b1/old.html', size: 1, added_at: 1 } },
    ]);
    return doc.id;
  };

  it('writes the file under the document’s name with the live table worked out from the board', async () => {
    const id = stored();
    const write = vi.spyOn(api, 'saveDocument').mockResolvedValue({
      name: 'Status Report v2.html',
      rel: 'b1/Status Report v2.html',
      size: 9,
      added_at: 2,
    });
    await open(id);
    expect(screen.getByText('Live from the Table')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(screen.getByText('Saved Status Report v2.html to project files')).toBeTruthy();
    const [boardId, name, html] = write.mock.calls[0];
    expect([boardId, name]).toEqual(['b1', 'Status Report v2.html']);
    expect(html).toContain('<td>Working on it</td>');
    expect(html).not.toContain('Signed off');
    const [doc] = loadDocuments();
    expect([doc.draft, doc.file?.rel]).toEqual([false, 'b1/Status Report v2.html']);
    expect(doc.sections[0].fields[1].table?.rows).toEqual([['c', 'Working on it']]);
  });

  it('keeps the document without a file when the write fails, and says why', async () => {
    const id = stored();
    vi.spyOn(api, 'saveDocument').mockRejectedValue('The disk is full');
    await open(id);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(screen.getByRole('status').textContent).toBe(
      'Saved in app (desktop build stores a file too)The disk is full',
    );
    const [doc] = loadDocuments();
    expect([doc.draft, doc.file]).toEqual([false, null]);
  });

  it('keeps the earlier file with a draft', async () => {
    const id = stored();
    await open(id);
    fireEvent.change(input('Lead'), { target: { value: 'Bo' } });
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Save draft' }));
    const [doc] = loadDocuments();
    expect([doc.draft, doc.file?.rel, doc.sections[0].fields[0].value]).toEqual([
      true,
      'b1/old.html',
      'Bo',
    ]);
    expect(screen.getByText(/^Draft · saved /)).toBeTruthy();
  });
});

describe('closing', () => {
  it('asks before dropping unsaved changes, and Escape asks too', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: /Custom document/ }));
    fireEvent.change(input('Author'), { target: { value: 'Ann' } });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    await screen.findByText('Close without saving?');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByText('Close without saving?')).toBeNull());
    expect(writer()).toBeTruthy();
    act(() => void fireEvent.keyDown(window, { key: 'Escape' }));
    await screen.findByText('Close without saving?');
    fireEvent.click(screen.getByRole('button', { name: 'Discard changes' }));
    await waitFor(() => expect(writer()).toBeNull());
    expect(loadDocuments()).toEqual([]);
  });
});
