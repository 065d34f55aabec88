// The banner that asks for a backup when the last one is a month old, or when there never was
// one and the oldest project is a month old.
// It checks at start and then every hour; once shown it stays until one of its buttons is used.
import { useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import type { Board } from '../../board/types';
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

// When the oldest project still kept (archived ones too) was made; null with none.
function oldestOf(boards: readonly Board[]): number | null {
  let oldest: number | null = null;
  for (const b of boards) {
    const at = Number(b.created_at);
    if (Number.isFinite(at) && at > 0 && (oldest === null || at < oldest)) oldest = at;
  }
  return oldest;
}

export function BackupReminder() {
  const [days, setDays] = useState<number | null>(null);
  const oldest = useBoard((s) => oldestOf([...s.boards, ...s.archivedBoards]));

  useEffect(() => {
    let live = true;
    const check = async () => {
      try {
        const due = reminderDays(await lastBackupCheck(), Date.now(), oldest);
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
  }, [oldest]);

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
