// The board's documents: structured ones from the document writer, then older rich-text ones.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useBoard } from '../../board/board';
import {
  docsSignedIn,
  getBoardDoc,
  loadBoardDoc,
  subscribeBoardDocs,
  updateBoardDoc,
} from '../../board/boardDocs';
import type { Id } from '../../board/types';
import { duplicateDocument, insertAfter } from '../../documents/editing';
import { hasLiveFields, type WriterDocument } from '../../documents/model';
import { boardDocuments, DOCS_CHANGED, loadDocuments, saveDocuments } from '../../documents/store';
import { errorText } from '../../ipc/ipc';
import { Glyph, IconLabel } from '../../ui/Icon';
import { askText, confirmDelete, deleteWriterDocument, openDocWriter } from './docActions';
import {
  readRichDocs,
  searchRichDocs,
  searchWriterDocs,
  withRichDocs,
  type RichTextDocument,
} from './docList';
import { DocWriterHost } from './DocWriter';
import { RichDocEditor } from './RichDocEditor';
import { countText, relativeTime } from './relativeTime';
import './docs.css';

const say = (t: string) => useBoard.getState().say(t);
const stamp = () => Date.now();

interface MenuItem {
  label: string;
  run: () => void;
  danger?: boolean;
}

function CardMenu({ title, items }: { title: string; items: MenuItem[] }) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!open) return;
    const shut = () => setOpen(false);
    window.addEventListener('click', shut);
    return () => window.removeEventListener('click', shut);
  }, [open]);
  return (
    <div className="dv-menu-wrap">
      <button
        type="button"
        className="btn btn-sm"
        aria-label={`More actions for ${title}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={(e) => {
          e.stopPropagation();
          setOpen((o) => !o);
        }}
      >
        <Glyph of="⋯" />
      </button>
      {open && (
        <div className="dv-menu" role="menu">
          {items.map((m) => (
            <button
              key={m.label}
              type="button"
              role="menuitem"
              className={m.danger ? 'dv-menu-item danger' : 'dv-menu-item'}
              onClick={(e) => {
                e.stopPropagation();
                setOpen(false);
                m.run();
              }}
            >
              {m.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

function DocCard(props: {
  glyph: string;
  title: string;
  meta: string;
  tags?: ReactNode;
  onOpen: () => void;
  menu: MenuItem[];
}) {
  return (
    <article className="dv-card" aria-label={props.title}>
      <div className="dv-card-icon" aria-hidden="true">
        <Glyph of={props.glyph} size={20} />
      </div>
      <div className="dv-card-body">
        <h2 className="dv-card-title">{props.title}</h2>
        <div className="dv-card-meta">{props.meta}</div>
        {props.tags}
      </div>
      <div className="dv-card-actions">
        <button type="button" className="btn btn-sm" onClick={props.onOpen}>
          Open
        </button>
        <CardMenu title={props.title} items={props.menu} />
      </div>
    </article>
  );
}

const askNewName = (title: string) => askText('Rename document', title, 'Document name');

export function DocsView() {
  const bundle = useBoard((s) => s.bundle);
  const boardId = bundle?.board.id ?? null;
  const [docs, setDocs] = useState<WriterDocument[]>([]);
  const [rich, setRich] = useState<RichTextDocument[]>([]);
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<Id | null>(null);
  const [now, setNow] = useState(stamp);

  const reload = useCallback(() => {
    if (!boardId) return;
    setNow(stamp());
    setDocs(boardDocuments(loadDocuments(), boardId));
    setRich(docsSignedIn() ? readRichDocs(getBoardDoc(boardId, 'docs')) : []);
  }, [boardId]);

  useEffect(() => {
    const t = setTimeout(reload, 0);
    window.addEventListener(DOCS_CHANGED, reload);
    const unsubscribe = subscribeBoardDocs((b, kind) => {
      if (b === boardId && kind === 'docs') reload();
    });
    if (boardId && docsSignedIn()) void loadBoardDoc(boardId, 'docs');
    return () => {
      clearTimeout(t);
      window.removeEventListener(DOCS_CHANGED, reload);
      unsubscribe();
    };
  }, [reload, boardId]);

  if (!bundle || !boardId) return null;
  const boardName = bundle.board.name;

  const changeRich = async (change: (list: RichTextDocument[]) => RichTextDocument[]) => {
    try {
      await updateBoardDoc(boardId, 'docs', (old) => withRichDocs(old, change(readRichDocs(old))));
    } catch (e) {
      say(errorText(e));
    }
    reload();
  };

  const renameWriter = async (d: WriterDocument) => {
    const name = await askNewName(d.title);
    if (name === null) return;
    saveDocuments(
      loadDocuments().map((x) => (x.id === d.id ? { ...x, title: name, updatedAt: stamp() } : x)),
    );
  };
  const duplicateWriter = (d: WriterDocument) => {
    const list = loadDocuments();
    const original = list.find((x) => x.id === d.id) ?? d;
    saveDocuments(insertAfter(list, d.id, duplicateDocument(original, stamp())));
  };
  const deleteWriter = async (d: WriterDocument) => {
    const ok = await confirmDelete(
      d.title,
      'This document and its saved file are removed from the project. This cannot be undone.',
    );
    if (ok) await deleteWriterDocument(d);
  };

  const renameRich = async (d: RichTextDocument) => {
    const name = await askNewName(d.title);
    if (name === null) return;
    await changeRich((list) =>
      list.map((x) => (x.id === d.id ? { ...x, title: name, updated: stamp() } : x)),
    );
  };
  const duplicateRich = (d: RichTextDocument) =>
    changeRich((list) => {
      const at = list.findIndex((x) => x.id === d.id);
      const copy = {
        ...d,
        id: `rt_${stamp().toString(36)}${Math.random().toString(36).slice(2, 7)}`,
        title: `${d.title} (copy)`,
        updated: stamp(),
        by: 'you',
      };
      return [...list.slice(0, at + 1), copy, ...list.slice(at + 1)];
    });
  const deleteRich = async (d: RichTextDocument) => {
    const ok = await confirmDelete(
      d.title,
      'This document is removed from the project for everyone. This cannot be undone.',
    );
    if (ok) await changeRich((list) => list.filter((x) => x.id !== d.id));
  };

  const editingDoc = editing === null ? null : rich.find((d) => d.id === editing);
  if (editingDoc)
    return (
      <section className="docs-view" data-view-module="DocsView">
        <RichDocEditor
          doc={editingDoc}
          projectName={boardName}
          items={bundle.items}
          onSave={(title, body) =>
            changeRich((list) =>
              list.map((x) =>
                x.id === editingDoc.id ? { ...x, title, body, updated: stamp(), by: 'you' } : x,
              ),
            )
          }
          onBack={() => setEditing(null)}
        />
      </section>
    );

  const shownWriter = searchWriterDocs(docs, search);
  const shownRich = searchRichDocs(rich, search);
  const total = docs.length + rich.length;
  const none = shownWriter.length === 0 && shownRich.length === 0;
  const open = (docId?: Id) => openDocWriter({ boardId, boardName, docId });

  return (
    <section className="docs-view" data-view-module="DocsView">
      <header className="dv-head ui-head ui-head-wrap">
        <div>
          <h1>Documents</h1>
          <p>{countText(total)}</p>
        </div>
        <div className="dv-head-actions">
          <input
            type="search"
            className="dv-search"
            placeholder="Search documents…"
            aria-label="Search documents"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <button type="button" className="btn btn-primary" onClick={() => open()}>
            <IconLabel text="＋ New document" />
          </button>
        </div>
      </header>

      {none ? (
        <p className="dv-empty">
          {total > 0 ? (
            'No documents match your search.'
          ) : (
            <>
              No documents yet. Click “<IconLabel text="＋ New document" />” to write the first one
              for this project.
            </>
          )}
        </p>
      ) : (
        <div className="dv-cards">
          {shownWriter.map((d) => (
            <DocCard
              key={d.id}
              glyph="📝"
              title={d.title}
              meta={`Edited ${relativeTime(d.updatedAt, now)} by you`}
              tags={
                <div className="dv-tags">
                  <span className="dv-tag">{d.draft ? 'Draft' : d.status}</span>
                  {hasLiveFields(d) && <span className="dv-tag live">Live</span>}
                </div>
              }
              onOpen={() => open(d.id)}
              menu={[
                { label: 'Rename', run: () => void renameWriter(d) },
                { label: 'Duplicate', run: () => duplicateWriter(d) },
                { label: 'Delete', run: () => void deleteWriter(d), danger: true },
              ]}
            />
          ))}
          {shownRich.map((d) => (
            <DocCard
              key={d.id}
              glyph="📄"
              title={d.title}
              meta={`Edited ${relativeTime(d.updated, now)} by ${d.by}`}
              onOpen={() => setEditing(d.id)}
              menu={[
                { label: 'Rename', run: () => void renameRich(d) },
                { label: 'Duplicate', run: () => void duplicateRich(d) },
                { label: 'Delete', run: () => void deleteRich(d), danger: true },
              ]}
            />
          ))}
        </div>
      )}
      <DocWriterHost />
    </section>
  );
}
