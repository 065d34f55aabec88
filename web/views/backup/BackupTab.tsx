// The settings page's "Backup / Restore" tab: a backup by hand, the automatic schedule, and a
// restore that shows what the chosen file holds before anything is added.
import { useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import {
  api,
  deliverSaved,
  errorText,
  loadSetting,
  pickOpenPath,
  pickSavePath,
  saveSetting,
} from '../../ipc/ipc';
import { confirm } from '../../ui/Dialog';
import { BACKUP_FILTER, ZIP_FILTER, backupApi } from './backupApi';
import {
  INTERVALS,
  NOT_RELOADED,
  RELOADED,
  backupDoneText,
  backupFileName,
  inspectionPreview,
  lastBackupLine,
  positiveInt,
  readBackupSettings,
  restoreConfirmText,
  restoreDoneText,
  type BackupSettings,
  type InspectionPreview,
} from './backupText';
import './backup.css';

type Tone = 'ok' | 'error';
interface Message {
  text: string;
  tone: Tone;
}

const readOrEmpty = (key: string) => loadSetting(key).catch(() => null);

function Status({ message }: { message: Message | null }) {
  if (!message) return null;
  return (
    <div
      className={`st-banner ${message.tone === 'ok' ? 'st-ok' : 'st-error'}`}
      role={message.tone === 'error' ? 'alert' : 'status'}
    >
      {message.text}
    </div>
  );
}

// The board list and the open board again, after a restore added projects.
async function reloadProjects(): Promise<boolean> {
  const store = useBoard.getState();
  try {
    await api.listBoards();
  } catch {
    return false;
  }
  await store.refreshBoards();
  await store.refresh();
  return true;
}

export function BackupTab() {
  const [settings, setSettings] = useState<BackupSettings | null>(null);
  const [busy, setBusy] = useState<'backup' | 'restore' | 'inspect' | null>(null);
  const [backupMsg, setBackupMsg] = useState<Message | null>(null);
  const [autoMsg, setAutoMsg] = useState<Message | null>(null);
  const [restoreMsg, setRestoreMsg] = useState<Message | null>(null);
  // When the last-backup line was worked out, so its day count stays put between renders.
  const [now, setNow] = useState(0);
  const [preview, setPreview] = useState<(InspectionPreview & { path: string }) | null>(null);

  useEffect(() => {
    let live = true;
    void Promise.all([
      readOrEmpty('auto_backup_enabled'),
      readOrEmpty('auto_backup_days'),
      readOrEmpty('last_auto_backup'),
    ]).then(([enabled, days, last]) => {
      if (!live) return;
      setSettings(readBackupSettings(enabled, days, last));
      setNow(Date.now());
    });
    return () => {
      live = false;
    };
  }, []);

  const current = settings ?? readBackupSettings(null, null, null);
  const disabled = busy !== null;

  const save = async (key: string, value: string, next: Partial<BackupSettings>) => {
    setSettings({ ...current, ...next });
    try {
      await saveSetting(key, value);
      setAutoMsg({ text: 'Saved.', tone: 'ok' });
    } catch (e) {
      setAutoMsg({ text: `Could not save: ${errorText(e)}`, tone: 'error' });
    }
  };

  const backUpNow = async () => {
    let dest: string | null;
    try {
      dest = await pickSavePath(backupFileName(Date.now()), ZIP_FILTER);
    } catch (e) {
      setBackupMsg({ text: `Backup failed: ${errorText(e)}`, tone: 'error' });
      return;
    }
    if (!dest) return;
    setBusy('backup');
    setBackupMsg(null);
    try {
      const result = await backupApi.backupAll(dest);
      const shown = await deliverSaved(dest);
      setBackupMsg({ text: backupDoneText({ ...(result as object), path: shown }), tone: 'ok' });
      const at = Date.now();
      const last = positiveInt(await readOrEmpty('last_auto_backup')) ?? at;
      setSettings((s) => ({ ...(s ?? current), last }));
      setNow(at);
    } catch (e) {
      setBackupMsg({ text: `Backup failed: ${errorText(e)}`, tone: 'error' });
    } finally {
      setBusy(null);
    }
  };

  const chooseBackup = async () => {
    let path: string | null;
    try {
      path = await pickOpenPath(BACKUP_FILTER);
    } catch (e) {
      setRestoreMsg({ text: errorText(e), tone: 'error' });
      return;
    }
    if (!path) return;
    setBusy('inspect');
    setRestoreMsg(null);
    setPreview(null);
    try {
      const inspection = await backupApi.inspect(path);
      setPreview({ ...inspectionPreview(path, inspection), path });
    } catch (e) {
      setRestoreMsg({ text: `Could not read that file: ${errorText(e)}`, tone: 'error' });
    } finally {
      setBusy(null);
    }
  };

  const restore = async () => {
    if (!preview) return;
    const ok = await confirm('Restore this backup?', {
      body: restoreConfirmText(preview.count),
      confirmText: 'Restore',
    });
    if (!ok) return;
    setBusy('restore');
    setRestoreMsg(null);
    try {
      const result = await backupApi.restore(preview.path);
      const reloaded = await reloadProjects();
      setRestoreMsg({
        text: restoreDoneText(result) + (reloaded ? RELOADED : NOT_RELOADED),
        tone: 'ok',
      });
      setPreview(null);
    } catch (e) {
      setRestoreMsg({ text: `Restore failed: ${errorText(e)}`, tone: 'error' });
    } finally {
      setBusy(null);
    }
  };

  return (
    <section className="st-panel bk-tab" aria-busy={disabled}>
      <h2>Backup / Restore</h2>

      <div className="bk-section">
        <h3>💾 Back up now</h3>
        <p className="st-muted">Choose where to write the archive. This runs immediately.</p>
        <div className="ui-row st-row">
          <button
            type="button"
            className="btn btn-primary"
            disabled={disabled}
            onClick={() => void backUpNow()}
          >
            Back up now...
          </button>
        </div>
        <p className="bk-last">{settings ? lastBackupLine(current.last, now) : ' '}</p>
        <Status message={backupMsg} />
      </div>

      <div className="bk-section">
        <h3>🔁 Automatic backup</h3>
        <p className="st-muted">
          Backs everything up to your application-data folder on a schedule.
        </p>
        <div className="ui-row st-row">
          <button
            type="button"
            className={current.enabled ? 'btn btn-primary' : 'btn'}
            aria-pressed={current.enabled}
            disabled={disabled || settings === null}
            onClick={() =>
              void save('auto_backup_enabled', current.enabled ? 'false' : 'true', {
                enabled: !current.enabled,
              })
            }
          >
            {current.enabled ? 'Automatic backup is ON' : 'Automatic backup is OFF'}
          </button>
        </div>
        {current.enabled ? (
          <div className="ui-row st-row" role="group" aria-label="Run every">
            <span className="bk-label">Run every</span>
            {INTERVALS.map(([days, label]) => {
              const on = current.daysOffered && current.days === days;
              return (
                <button
                  key={days}
                  type="button"
                  className={on ? 'btn btn-primary' : 'btn'}
                  aria-pressed={on}
                  disabled={disabled}
                  onClick={() =>
                    void save('auto_backup_days', String(days), { days, daysOffered: true })
                  }
                >
                  {label}
                </button>
              );
            })}
          </div>
        ) : null}
        <Status message={autoMsg} />
        <p className="st-muted">
          Old backups are never deleted automatically. Look through the backups folder now and then
          and remove archives you no longer need: they hold personal data, and the erasure tools do
          not reach them.
        </p>
      </div>

      <div className="bk-section">
        <h3>♻️ Restore from a backup</h3>
        <p className="st-muted">
          The projects in a backup are restored alongside your existing ones as new projects.
          Nothing is overwritten or deleted, and only notes and programmes that are missing are
          brought back.
        </p>
        <div className="ui-row st-row">
          <button
            type="button"
            className="btn"
            disabled={disabled}
            onClick={() => void chooseBackup()}
          >
            Choose a backup file...
          </button>
        </div>
        {preview ? (
          <div className="st-card st-card-col bk-preview" aria-label="Backup preview">
            <b className="bk-file">{preview.file}</b>
            <span className="st-muted">{preview.summary}</span>
            {preview.names.length > 0 ? (
              <ul className="bk-names">
                {preview.names.map((n, i) => (
                  <li key={i}>{n}</li>
                ))}
              </ul>
            ) : null}
            {preview.more ? <span className="st-muted">{preview.more}</span> : null}
            <div className="ui-row st-row">
              <button
                type="button"
                className="btn btn-primary"
                disabled={disabled}
                onClick={() => void restore()}
              >
                {busy === 'restore' ? 'Restoring...' : 'Restore this backup'}
              </button>
              <button
                type="button"
                className="btn"
                disabled={disabled}
                onClick={() => setPreview(null)}
              >
                Cancel
              </button>
            </div>
          </div>
        ) : null}
        <Status message={restoreMsg} />
      </div>
    </section>
  );
}
