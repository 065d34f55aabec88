// The documents view's list: the board's writer documents and its older rich-text documents,
// read from the board's "docs" document, with the search over both.
import { richTextToPlain } from '../../board/richText';
import type { Id, Ms } from '../../board/types';
import type { WriterDocument } from '../../documents/model';

export interface RichTextDocument {
  id: Id;
  title: string;
  body: string;
  updated: Ms;
  by: string;
}

const isObj = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/** The rich-text documents in a board's "docs" document; anything unreadable is passed over. */
export function readRichDocs(stored: unknown): RichTextDocument[] {
  const list = isObj(stored) && Array.isArray(stored.docs) ? stored.docs : [];
  return list.filter(isObj).flatMap((d) =>
    typeof d.id === 'string'
      ? [
          {
            id: d.id,
            title: typeof d.title === 'string' ? d.title : '',
            body: typeof d.body === 'string' ? d.body : '',
            updated: typeof d.updated === 'number' ? d.updated : 0,
            by: typeof d.by === 'string' ? d.by : 'you',
          },
        ]
      : [],
  );
}

export function searchWriterDocs(list: readonly WriterDocument[], q: string): WriterDocument[] {
  const needle = q.trim().toLowerCase();
  return needle === '' ? [...list] : list.filter((d) => d.title.toLowerCase().includes(needle));
}

export function searchRichDocs(list: readonly RichTextDocument[], q: string): RichTextDocument[] {
  const needle = q.trim().toLowerCase();
  if (needle === '') return [...list];
  return list.filter(
    (d) =>
      d.title.toLowerCase().includes(needle) ||
      richTextToPlain(d.body).toLowerCase().includes(needle),
  );
}

/** Writes a changed list back into the board's "docs" document, keeping its other keys. */
export function withRichDocs(stored: unknown, docs: RichTextDocument[]): Record<string, unknown> {
  return { ...(isObj(stored) ? stored : {}), docs };
}
