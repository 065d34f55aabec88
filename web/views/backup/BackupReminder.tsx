// The banner that asks for a backup when the last one is a month old, or when there are
// projects and there never was one.
// It checks at start and then every hour; once shown it stays until one of its buttons is used.
import { useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import { errorText, lastBackupCheck } from '../../ipc/ipc';
import { SNOOZE_KEY, reminderDays, reminderText, snoozed } from './backupText';
import './backup.css';

const HOUR_MS = 3_600_000;

function readSnooze(): string | null {
  try {
    return localStorage.getItem(SNOOZE_KEY);
  } catch {
    return null;
  }
}

export function BackupReminder() {
  const [days, setDays] = useState<number | null>(null);
  // Archived projects are backed up too.
  const hasProjects = useBoard((s) => s.boards.length + s.archivedBoards.length > 0);

  useEffect(() => {
    let live = true;
    const check = async () => {
      try {
        const due = reminderDays(await lastBackupCheck(), Date.now(), hasProjects);
        if (live && due !== null && !snoozed(readSnooze(), Date.now())) {
          setDays((shown) => shown ?? due);
        }
      } catch (e) {
        console.warn('Failed to check backup:', errorText(e));
      }
    };
    void check();
    const timer = setInterval(() => void check(), HOUR_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [hasProjects]);

  if (days === null) return null;
  return (
    <div className="bk-reminder" aria-live="polite">
      <div className="bk-reminder-text">
        <div className="bk-reminder-title">Backup Reminder</div>
        <p>{reminderText(days)}</p>
        <p className="bk-reminder-hint">
          Go to Settings → Backup / Restore to export all projects in one go.
        </p>
      </div>
      <div className="bk-reminder-actions">
        <button
          type="button"
          className="btn"
          onClick={() => {
            setDays(null);
            try {
              localStorage.setItem(SNOOZE_KEY, String(Date.now()));
            } catch {
              // storage refused: the banner comes back at the next check
            }
          }}
        >
          Remind me in 7 days
        </button>
        <button
          type="button"
          className="btn btn-primary"
          onClick={() => {
            setDays(null);
            window.dispatchEvent(
              new CustomEvent('velora:open-settings', { detail: { tab: 'backup' } }),
            );
          }}
        >
          Backup Now
        </button>
      </div>
    </div>
  );
}
