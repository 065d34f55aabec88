// Where the open project's files are saved, with the controls to move the files root.
import { useEffect, useState } from 'react';
import type { Id } from '../../board/types';
import { api, errorText, pickFolder } from '../../ipc/ipc';

interface RootInfo {
  folder: string;
  custom: boolean;
  unavailable: boolean;
}

interface ProjectFolder {
  board: Id;
  folder: string;
  name: string;
  archived: boolean;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

function readRoot(v: unknown): RootInfo | null {
  const o = (v ?? {}) as Record<string, unknown>;
  const folder = text(o.folder);
  return folder ? { folder, custom: o.custom === true, unavailable: o.unavailable === true } : null;
}

export function LocationBox({ boardId }: { boardId: Id }) {
  const [root, setRoot] = useState<RootInfo | null>(null);
  const [rootPath, setRootPath] = useState('');
  const [canChange, setCanChange] = useState(false);
  const [project, setProject] = useState<ProjectFolder | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const [copied, setCopied] = useState(false);

  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        const info = readRoot(await api.getFilesRoot());
        if (info) {
          if (!live) return;
          setRoot(info);
          setRootPath(info.folder);
          setCanChange(true);
          return;
        }
      } catch {
        // no files-root command here: fall back to the data folder
      }
      try {
        const d = (await api.dataDir()) as Record<string, unknown> | null;
        const files = text(d?.files) || (text(d?.folder) ? `${text(d?.folder)}/files` : '');
        if (live) setRootPath(files);
      } catch {
        if (live) setRootPath('');
      }
    })();
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    let live = true;
    api.getProjectFolder(boardId).then(
      (v) => {
        if (!live) return;
        const o = (v ?? {}) as Record<string, unknown>;
        setProject(
          text(o.folder)
            ? {
                board: boardId,
                folder: text(o.folder),
                name: text(o.name),
                archived: o.archived === true,
              }
            : null,
        );
      },
      () => live && setProject(null),
    );
    return () => {
      live = false;
    };
  }, [boardId]);

  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1400);
    return () => clearTimeout(t);
  }, [copied]);

  const folder = project && project.board === boardId ? project : null;

  const applyRoot = async (path: string, done: string) => {
    setBusy(true);
    setMessage('');
    try {
      const info = readRoot(await api.setFilesRoot(path));
      if (info) {
        setRoot(info);
        setRootPath(info.folder);
      }
      setMessage(done);
    } catch (e) {
      setMessage(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const change = async () => {
    const picked = await pickFolder('Choose where Velora saves files');
    if (!picked) return;
    await applyRoot(
      picked,
      'New files will be saved here. Files already saved stay where they are.',
    );
  };

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(rootPath);
      setCopied(true);
    } catch {
      setMessage('Could not copy the path');
    }
  };

  return (
    <section className="fv-location" aria-label="Where files are saved">
      <div className="fv-location-caption">
        {folder ? 'This project’s files are saved to' : 'Files are saved to'}
        {root?.custom && <span className="fv-tag">Custom folder</span>}
        {folder?.archived && <span className="fv-tag">Archived</span>}
      </div>
      <code className="fv-path">
        {folder?.folder || rootPath || 'Not available — desktop app only'}
      </code>
      {folder && (
        <div className="fv-location-sub">
          Project folder <b>{folder.name}</b> · inside {rootPath || 'the files root'}
        </div>
      )}
      {root?.unavailable && (
        <p className="fv-warn">
          Your chosen folder cannot be reached right now, so the default is being used. Reconnect
          the drive, or pick a new folder.
        </p>
      )}
      {message && <p className="fv-location-msg">{message}</p>}
      <div className="fv-location-actions">
        {rootPath && (
          <button type="button" className="btn btn-sm" onClick={() => void copy()}>
            {copied ? 'Copied ✓' : 'Copy path'}
          </button>
        )}
        {canChange && (
          <button
            type="button"
            className="btn btn-sm"
            disabled={busy}
            onClick={() => void change()}
          >
            {busy ? 'Working…' : 'Change…'}
          </button>
        )}
        {canChange && root?.custom && (
          <button
            type="button"
            className="btn btn-sm"
            disabled={busy}
            onClick={() => void applyRoot('', 'Back to the default folder.')}
          >
            Reset to default
          </button>
        )}
      </div>
    </section>
  );
}
