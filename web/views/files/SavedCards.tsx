// The project's saved reports and documents as cards: open the file, edit, or delete.
import type { ReactNode } from 'react';
import type { FileRef } from '../../board/types';
import type { WriterDocument } from '../../documents/model';
import { useBoard } from '../../board/board';
import { Glyph } from '../../ui/Icon';
import { confirmDelete, deleteWriterDocument, openDocWriter } from '../docs/docActions';
import { pillClass, sizeText, ukDate } from './fileList';
import { deleteReport, type SavedReport } from '../report/saved';

const say = (t: string) => useBoard.getState().say(t);

async function removeReport(r: SavedReport) {
  if (!(await confirmDelete(r.title, 'The saved report file is removed.'))) return;
  await deleteReport(r.id);
  say('Report deleted');
}

async function removeDoc(d: WriterDocument) {
  if (!(await confirmDelete(d.title, 'The document and its saved file are removed.'))) return;
  await deleteWriterDocument(d);
  say('Document deleted');
}

function Block({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <div className="fv-cards-block">
      <h2>{heading}</h2>
      <div className="fv-cards">{children}</div>
    </div>
  );
}

// A card opens its file; its buttons act without opening it.
function Card(props: {
  glyph: string;
  title: string;
  meta: ReactNode;
  onOpen: () => void;
  actions: [label: string, run: () => void][];
}) {
  return (
    <div className="ui-card fv-card" role="button" tabIndex={0} onClick={props.onOpen}>
      <span className="fv-card-icon" aria-hidden="true">
        <Glyph of={props.glyph} size={20} />
      </span>
      <div className="fv-card-body">
        <div className="fv-card-title">{props.title}</div>
        <div className="fv-card-meta">{props.meta}</div>
      </div>
      {props.actions.map(([label, run]) => (
        <button
          key={label}
          type="button"
          className="btn btn-sm"
          onClick={(e) => {
            e.stopPropagation();
            run();
          }}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

export function SavedCards({
  reports,
  docs,
  boardName,
  onOpen,
}: {
  reports: SavedReport[];
  docs: WriterDocument[];
  boardName: string;
  /** Opens a card's file, or says the given sentence when it has none. */
  onOpen: (file: FileRef | null, inAppOnly: string) => void;
}) {
  return (
    <>
      {reports.length > 0 && (
        <Block heading="Project reports">
          {reports.map((r) => (
            <Card
              key={r.id}
              glyph="📈"
              title={r.title}
              meta={
                <>
                  <span className="doc-pill">{r.kind}</span>
                  <span>{ukDate(r.createdAt)}</span>
                  <span>{r.file ? sizeText(r.file.size) : 'in app only'}</span>
                </>
              }
              onOpen={() => onOpen(r.file, 'Saved in app only — export it again to write a file.')}
              actions={[['Delete', () => void removeReport(r)]]}
            />
          ))}
        </Block>
      )}

      {docs.length > 0 && (
        <Block heading="Project documents">
          {docs.map((d) => (
            <Card
              key={d.id}
              glyph="📝"
              title={d.title}
              meta={
                <>
                  <span className={pillClass(d.status)}>{d.status}</span>
                  <span>v{d.version}</span>
                  <span>{d.file ? sizeText(d.file.size) : 'in app only'}</span>
                </>
              }
              onOpen={() => onOpen(d.file, 'Saved in app only — open it to export a copy.')}
              actions={[
                ['Edit', () => openDocWriter({ boardId: d.boardId, boardName, docId: d.id })],
                ['Delete', () => void removeDoc(d)],
              ]}
            />
          ))}
        </Block>
      )}
    </>
  );
}
