// The project's saved reports and documents as cards: open the file, edit, or delete.
import type { FileRef } from '../../board/types';
import type { WriterDocument } from '../../documents/model';
import { useBoard } from '../../board/board';
import { confirm } from '../../shell/Dialog';
import { Glyph } from '../../styles/Icon';
import { deleteWriterDocument, openDocWriter } from '../docs/docActions';
import { pillClass, sizeText, ukDate } from './fileList';
import { deleteReport, type SavedReport } from '../report/saved';

const say = (t: string) => useBoard.getState().say(t);

async function removeReport(r: SavedReport) {
  const ok = await confirm(`Delete “${r.title}”?`, {
    body: 'The saved report file is removed.',
    confirmText: 'Delete',
    danger: true,
  });
  if (!ok) return;
  await deleteReport(r.id);
  say('Report deleted');
}

async function removeDoc(d: WriterDocument) {
  const ok = await confirm(`Delete “${d.title}”?`, {
    body: 'The document and its saved file are removed.',
    confirmText: 'Delete',
    danger: true,
  });
  if (!ok) return;
  await deleteWriterDocument(d);
  say('Document deleted');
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
        <div className="fv-cards-block">
          <h2>Project reports</h2>
          <div className="fv-cards">
            {reports.map((r) => (
              <div
                key={r.id}
                className="fv-card"
                role="button"
                tabIndex={0}
                onClick={() =>
                  onOpen(r.file, 'Saved in app only — export it again to write a file.')
                }
              >
                <span className="fv-card-icon" aria-hidden="true">
                  <Glyph of="📈" size={20} />
                </span>
                <div className="fv-card-body">
                  <div className="fv-card-title">{r.title}</div>
                  <div className="fv-card-meta">
                    <span className="doc-pill">{r.kind}</span>
                    <span>{ukDate(r.createdAt)}</span>
                    <span>{r.file ? sizeText(r.file.size) : 'in app only'}</span>
                  </div>
                </div>
                <button
                  type="button"
                  className="btn btn-sm"
                  onClick={(e) => {
                    e.stopPropagation();
                    void removeReport(r);
                  }}
                >
                  Delete
                </button>
              </div>
            ))}
          </div>
        </div>
      )}

      {docs.length > 0 && (
        <div className="fv-cards-block">
          <h2>Project documents</h2>
          <div className="fv-cards">
            {docs.map((d) => (
              <div
                key={d.id}
                className="fv-card"
                role="button"
                tabIndex={0}
                onClick={() => onOpen(d.file, 'Saved in app only — open it to export a copy.')}
              >
                <span className="fv-card-icon" aria-hidden="true">
                  <Glyph of="📝" size={20} />
                </span>
                <div className="fv-card-body">
                  <div className="fv-card-title">{d.title}</div>
                  <div className="fv-card-meta">
                    <span className={pillClass(d.status)}>{d.status}</span>
                    <span>v{d.version}</span>
                    <span>{d.file ? sizeText(d.file.size) : 'in app only'}</span>
                  </div>
                </div>
                <button
                  type="button"
                  className="btn btn-sm"
                  onClick={(e) => {
                    e.stopPropagation();
                    openDocWriter({ boardId: d.boardId, boardName, docId: d.id });
                  }}
                >
                  Edit
                </button>
                <button
                  type="button"
                  className="btn btn-sm"
                  onClick={(e) => {
                    e.stopPropagation();
                    void removeDoc(d);
                  }}
                >
                  Delete
                </button>
              </div>
            ))}
          </div>
        </div>
      )}
    </>
  );
}
