// Reminder pop-ups: due notes polled every 5 s, at most four cards on screen.
import { useEffect, useState } from 'react';
import { formatDateTime, useBoard } from '../board/board';
import { plainTextOf } from '../board/richText';
import { api, errorText } from '../ipc/ipc';
import { Icon } from '../ui/Icon';

export interface DueNote {
  id: string;
  title?: string;
  body?: string;
  reminder_at?: number | null;
}

export const REMINDER_POLL_MS = 5000;

export function previewText(body: unknown): string {
  const text = plainTextOf(body);
  return text.length > 160 ? text.slice(0, 160) + '…' : text;
}

// Notes arrive with a later part; until then the command is missing, which means nothing due.
async function fetchDue(): Promise<DueNote[]> {
  try {
    const list = await api.notesDue();
    return Array.isArray(list) ? (list as DueNote[]).filter((n) => n && n.id) : [];
  } catch (e) {
    if (errorText(e) !== 'Command notes_due not found') console.warn('Reminders:', errorText(e));
    return [];
  }
}

export function ReminderPopups() {
  const [cards, setCards] = useState<DueNote[]>([]);
  const setView = useBoard((s) => s.setView);

  useEffect(() => {
    let alive = true;
    // Only a note already waiting is left out: a repeating note fires again on its next turn.
    const poll = async () => {
      const due = await fetchDue();
      if (!alive || due.length === 0) return;
      setCards((c) => {
        const waiting = new Set(c.map((n) => n.id));
        const fresh = due.filter((n) => !waiting.has(n.id));
        return fresh.length ? [...c, ...fresh] : c;
      });
    };
    void poll();
    const t = setInterval(() => void poll(), REMINDER_POLL_MS);
    return () => {
      alive = false;
      clearInterval(t);
    };
  }, []);

  if (cards.length === 0) return null;
  const hide = (id: string) => setCards((c) => c.filter((n) => n.id !== id));
  return (
    <div className="reminders" aria-live="polite">
      {cards.slice(0, 4).map((n) => (
        <div key={n.id} className="reminder-card" role="status">
          <div className="reminder-title">
            <Icon name="alarm" /> {n.title || 'Reminder'}
          </div>
          {n.body ? <div className="reminder-body">{previewText(n.body)}</div> : null}
          {n.reminder_at ? (
            <div className="reminder-time">{formatDateTime(n.reminder_at)}</div>
          ) : null}
          <div className="reminder-actions">
            <button type="button" className="btn" onClick={() => hide(n.id)}>
              Dismiss
            </button>
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => {
                setView('notes');
                hide(n.id);
              }}
            >
              Open Notes
            </button>
          </div>
        </div>
      ))}
    </div>
  );
}
