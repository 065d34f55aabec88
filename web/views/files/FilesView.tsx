// Everything stored for the open board on one page: uploaded project files, files attached to
// items, saved reports and documents, and where the files live on disk.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import type { FileRef, Id } from '../../board/types';
import { boardDocuments, DOCS_CHANGED, loadDocuments } from '../../documents/store';
import type { WriterDocument } from '../../documents/model';
import { api, errorText, pickFiles } from '../../ipc/ipc';
import { Glyph, Icon, IconLabel } from '../../ui/Icon';
import { is_offline, is_signed_in, offline_file_entries } from '../../team-server/serverTransport';
import { confirmDelete } from '../docs/docActions';
import { DocWriterHost } from '../docs/DocWriter';
import {
  ageText,
  counterText,
  fileIcon,
  filterAttachments,
  itemAttachments,
  NO_STORED,
  present,
  projectFilesOf,
  sizeText,
  storedFilesOf,
  uploadedText,
  type Attachment,
  type StoredFiles,
} from './fileList';
import { LocationBox } from './LocationBox';
import { SavedCards } from './SavedCards';
import {
  filesToKeep,
  isServerFile,
  keepAllSummary,
  keepButton,
  serverId,
  type OfflineIndex,
} from './offline';
import { reportsOf, REPORTS_EVENT, type SavedReport } from '../report/saved';
import './files.css';

const st = () => useBoard.getState();
const say = (t: string) => st().say(t);
const stamp = () => Date.now();

// The kept-files index of the offline copy, read afresh on every draw (it fires
// velora:offline-files when it changes).
function offlineIndex(): OfflineIndex {
  const index: Record<string, { present: boolean; pin: boolean }> = {};
  for (const f of offline_file_entries()) index[f.id] = { present: true, pin: f.pin };
  return index;
}
const serverUnreachable = () => is_offline();

function KeepOffline({
  file,
  busy,
  onKeep,
}: {
  file: FileRef;
  busy: boolean;
  onKeep: (f: FileRef) => void;
}) {
  const b = keepButton(offlineIndex()[serverId(file.rel)], busy, serverUnreachable());
  return (
    <button
      type="button"
      className="btn btn-sm"
      title={b.title}
      disabled={b.disabled}
      onClick={(e) => {
        e.stopPropagation();
        onKeep(file);
      }}
    >
      {b.label}
    </button>
  );
}

export function FilesView() {
  const bundle = useBoard((s) => s.bundle);
  const views = useBoard((s) => s.views);
  const activeViewId = useBoard((s) => s.activeViewId);
  const updateCounts = useBoard((s) => s.updateCounts);
  const boardId = bundle?.board.id ?? null;
  const [uploading, setUploading] = useState(false);
  const [keeping, setKeeping] = useState<string | null>(null);
  const [opening, setOpening] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [docs, setDocs] = useState<WriterDocument[]>([]);
  const [reports, setReports] = useState<SavedReport[]>([]);
  const [storedFiles, setStoredFiles] = useState<StoredFiles>(NO_STORED);
  const [, redraw] = useState(0);
  const [now, setNow] = useState(stamp);
  const signedIn = is_signed_in();

  const config = useMemo(
    () => views.find((v) => v.id === activeViewId)?.config ?? {},
    [views, activeViewId],
  );
  // Only files whose stored copy is still there are listed; an answer for another board is
  // not used.
  const stored = storedFiles.boardId === boardId ? storedFiles : NO_STORED;
  const projectFiles = useMemo(
    () => present(projectFilesOf(config), stored.missing),
    [config, stored],
  );
  const attachments = useMemo(
    () => (bundle ? present(itemAttachments(bundle, stored.updates), stored.missing) : []),
    [bundle, stored],
  );

  // Asked again whenever the board's files may have changed: its cells, its views' lists of
  // uploads, or its updates.
  useEffect(() => {
    if (!boardId) return;
    let live = true;
    api.listBoardFiles(boardId).then(
      (answer) => live && setStoredFiles(storedFilesOf(boardId, answer)),
      () => live && setStoredFiles({ ...NO_STORED, boardId }),
    );
    return () => {
      live = false;
    };
  }, [boardId, bundle, views, updateCounts]);

  const reloadLists = useCallback(() => {
    if (!boardId) return;
    setNow(stamp());
    setDocs(boardDocuments(loadDocuments(), boardId));
    setReports(reportsOf(boardId));
  }, [boardId]);

  useEffect(() => {
    const t = setTimeout(reloadLists, 0);
    window.addEventListener(DOCS_CHANGED, reloadLists);
    window.addEventListener(REPORTS_EVENT, reloadLists);
    return () => {
      clearTimeout(t);
      window.removeEventListener(DOCS_CHANGED, reloadLists);
      window.removeEventListener(REPORTS_EVENT, reloadLists);
    };
  }, [reloadLists]);

  useEffect(() => {
    const again = () => {
      setNow(stamp());
      redraw((n) => n + 1);
    };
    window.addEventListener('velora:offline-files', again);
    window.addEventListener('velora:net-changed', again);
    return () => {
      window.removeEventListener('velora:offline-files', again);
      window.removeEventListener('velora:net-changed', again);
    };
  }, []);

  if (!bundle || !boardId) return null;

  const saveProjectFiles = (list: FileRef[]) => st().patchConfig({ projectFiles: list });

  const upload = async () => {
    let paths: string[];
    try {
      paths = await pickFiles();
    } catch (e) {
      say(`Upload failed: ${errorText(e)}`);
      return;
    }
    if (paths.length === 0) {
      say('Uploading files needs the desktop app.');
      return;
    }
    setUploading(true);
    try {
      const refs = (await api.attachFiles(boardId, paths)) as FileRef[];
      const current = projectFilesOf(st().config());
      await saveProjectFiles([...refs, ...current]);
      say(uploadedText(refs));
    } catch (e) {
      say(`Upload failed: ${errorText(e)}`);
    } finally {
      setUploading(false);
    }
  };

  const open = async (name: string, rel: string) => {
    setOpening(rel);
    try {
      await api.openAttachment(rel, boardId);
    } catch (e) {
      say(`Could not open ${name}: ${errorText(e)}`);
    } finally {
      setOpening(null);
    }
  };

  const removeProjectFile = async (f: FileRef) => {
    const ok = await confirmDelete(f.name, 'The uploaded file is removed from this project.');
    if (!ok) return;
    try {
      await api.removeAttachment(f.rel);
    } catch (e) {
      // The stored copy may already be gone; the reference goes either way.
      console.warn('remove attachment failed', e);
    }
    await saveProjectFiles(projectFilesOf(st().config()).filter((p) => p.rel !== f.rel));
    say('File deleted');
  };

  const keep = async (f: FileRef) => {
    const on = offlineIndex()[serverId(f.rel)]?.pin !== true;
    setKeeping(f.rel);
    try {
      await api.keepFileOffline(f.rel, on, boardId);
      say(
        on
          ? `${f.name} is kept on this computer — it opens offline`
          : `${f.name} removed from this computer`,
      );
    } catch (e) {
      say(errorText(e));
    } finally {
      setKeeping(null);
    }
  };

  const keepAll = async () => {
    const targets = filesToKeep([...projectFiles, ...attachments], offlineIndex(), signedIn);
    if (targets.length === 0) {
      say('Every file here is already kept offline');
      return;
    }
    setKeeping('*');
    let kept = 0;
    const failed: string[] = [];
    for (const f of targets) {
      try {
        await api.keepFileOffline(f.rel, true, boardId);
        kept += 1;
      } catch {
        failed.push(f.name);
      }
    }
    setKeeping(null);
    say(keepAllSummary(kept, failed));
  };

  const openCardFile = (file: FileRef | null, inAppOnly: string) => {
    if (!file?.rel) say(inAppOnly);
    else void open(file.name, file.rel);
  };

  const shown = filterAttachments(attachments, search);
  const empty = projectFiles.length === 0 && docs.length === 0 && reports.length === 0;
  const storeTag = (f: FileRef) =>
    isServerFile(f, signedIn) ? (
      <span className="fv-tag" title="On the server, available to the whole project">
        Server
      </span>
    ) : (
      <span className="fv-tag" title="Only on this computer">
        This PC
      </span>
    );

  return (
    <section className="files-view" data-view-module="FilesView">
      <header className="fv-head ui-head ui-head-wrap">
        <div>
          <h1>Files</h1>
          <p>
            {signedIn
              ? 'Stored on the team server — every colleague in this project can open them.'
              : 'Stored on this computer only. Connect to a team server to share them.'}
          </p>
        </div>
        <div className="fv-head-actions">
          {signedIn && (projectFiles.length > 0 || attachments.length > 0) && (
            <button
              type="button"
              className="btn"
              title="Download every file in this project so they all open without a connection"
              disabled={keeping === '*' || serverUnreachable()}
              onClick={() => void keepAll()}
            >
              {keeping === '*' ? (
                'Downloading…'
              ) : (
                <>
                  <Icon name="arrowDown" /> Keep all offline
                </>
              )}
            </button>
          )}
          <button
            type="button"
            className="btn btn-primary"
            disabled={uploading}
            onClick={() => void upload()}
          >
            {uploading ? 'Uploading…' : <IconLabel text="＋ Upload" />}
          </button>
        </div>
      </header>

      {attachments.length === 0 && empty ? (
        <div className="ui-empty ui-empty-box fv-empty">
          <div className="fv-empty-icon" aria-hidden="true">
            <Glyph of="📎" size={32} />
          </div>
          <h2>No files yet</h2>
          <p>
            Use{' '}
            <b>
              <IconLabel text="＋ Upload" />
            </b>{' '}
            to add files to this project. Files attached to items or subitems also appear here.
          </p>
        </div>
      ) : (
        <>
          {projectFiles.length > 0 && (
            <div className="fv-list" aria-label="Project files">
              {projectFiles.map((f) => (
                <div
                  key={f.rel}
                  className="fv-row"
                  role="button"
                  tabIndex={0}
                  title={`Open ${f.name}`}
                  onClick={() => void open(f.name, f.rel)}
                  onKeyDown={(e) => e.key === 'Enter' && void open(f.name, f.rel)}
                >
                  <span className="fv-icon" aria-hidden="true">
                    <Glyph of={opening === f.rel ? '⏳' : fileIcon(f.name)} size={18} />
                  </span>
                  <span className="fv-name">{f.name}</span>
                  <span className="fv-size">{sizeText(f.size)}</span>
                  <span className="fv-age">{ageText(f.added_at, now)}</span>
                  {storeTag(f)}
                  {isServerFile(f, signedIn) && (
                    <KeepOffline file={f} busy={keeping === f.rel} onKeep={(x) => void keep(x)} />
                  )}
                  <button
                    type="button"
                    className="btn btn-sm"
                    onClick={(e) => {
                      e.stopPropagation();
                      void removeProjectFile(f);
                    }}
                  >
                    Delete
                  </button>
                </div>
              ))}
            </div>
          )}

          {attachments.length > 0 && (
            <div className="fv-search">
              <input
                className="ui-field"
                type="search"
                placeholder="Search files, items or subitems…"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
              <span className="fv-counter">{counterText(shown, attachments)}</span>
            </div>
          )}

          <SavedCards
            reports={reports}
            docs={docs}
            boardName={bundle.board.name}
            onOpen={(file, inAppOnly) => openCardFile(file, inAppOnly)}
          />

          {attachments.length > 0 && shown.length === 0 && (
            <p className="fv-nomatch">No files match “{search}”.</p>
          )}

          {attachments.length > 0 && (
            <div className="fv-list" aria-label="Item attachments">
              <h2>Item attachments</h2>
              {shown.map((a: Attachment, i) => (
                <div
                  key={`${a.item.id}:${a.rel}:${i}`}
                  className="fv-row"
                  role="button"
                  tabIndex={0}
                  title={`Open ${a.name}`}
                  onClick={() =>
                    a.rel ? void open(a.name, a.rel) : say('That attachment has no stored path.')
                  }
                >
                  <span className="fv-icon" aria-hidden="true">
                    <Glyph of={opening === a.rel && a.rel ? '⏳' : fileIcon(a.name)} size={18} />
                  </span>
                  <span className="fv-name">
                    {a.name}
                    <small>
                      {a.parentName !== null && (
                        <>
                          <Glyph of="↳" size={11} /> subitem of {a.parentName} ·{' '}
                        </>
                      )}
                      {a.item.name}
                    </small>
                  </span>
                  <span className="fv-size">{sizeText(a.size)}</span>
                  <span className="fv-age">{ageText(a.added_at, now)}</span>
                  {isServerFile(a, signedIn) && (
                    <KeepOffline file={a} busy={keeping === a.rel} onKeep={(x) => void keep(x)} />
                  )}
                  <button
                    type="button"
                    className="btn btn-sm"
                    onClick={(e) => {
                      e.stopPropagation();
                      st().setOpenItem(a.item.id);
                    }}
                  >
                    Show item
                  </button>
                </div>
              ))}
            </div>
          )}
        </>
      )}

      <LocationBox boardId={boardId as Id} />
      <DocWriterHost />
    </section>
  );
}
