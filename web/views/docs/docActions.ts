// Opening the writer, asking for names and before deletions, and removing a document, shared by
// the documents and files views.
import type { Id } from '../../board/types';
import { loadDocuments, saveDocuments, withoutBoard } from '../../documents/store';
import type { WriterDocument } from '../../documents/model';
import { api } from '../../ipc/ipc';
import { confirm, prompt } from '../../ui/Dialog';
import { dropBoardReports } from '../report/saved';

export const OPEN_WRITER = 'velora:open-doc-writer';

export interface OpenWriterDetail {
  boardId: Id;
  boardName: string;
  docId?: Id;
  manager?: string;
  startDate?: string;
  endDate?: string;
}

export function openDocWriter(detail: OpenWriterDetail): void {
  window.dispatchEvent(new CustomEvent<OpenWriterDetail>(OPEN_WRITER, { detail }));
}

/** What the user types when asked, trimmed; null when the prompt is cancelled or left empty. */
export async function askText(title: string, value: string, label = title): Promise<string | null> {
  const text = await prompt(title, value, { label });
  return text === null || text.trim() === '' ? null : text.trim();
}

/** Asks before something the user made is deleted. */
export const confirmDelete = (title: string, body: string): Promise<boolean> =>
  confirm(`Delete “${title}”?`, { body, confirmText: 'Delete', danger: true });

/** The stored file goes first (a failure is ignored: the record must still go), then the record. */
export async function deleteWriterDocument(doc: WriterDocument): Promise<void> {
  if (doc.file?.rel) {
    try {
      await api.removeAttachment(doc.file.rel);
    } catch (e) {
      console.warn('removing the document file failed', e);
    }
  }
  saveDocuments(loadDocuments().filter((d) => d.id !== doc.id));
}

/** A removed board takes its document and report records with it; the files stay. */
export function forgetBoardDocuments(boardId: Id): void {
  const list = loadDocuments();
  const rest = withoutBoard(list, boardId);
  if (rest.length !== list.length) saveDocuments(rest);
  dropBoardReports(boardId);
}
