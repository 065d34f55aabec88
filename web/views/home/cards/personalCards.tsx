// The user's own cards: calendar, notes, reminders, quick note, and the team-server task cards
// (empty in local mode).
import { useCallback, useEffect, useState } from 'react';
import { formatDate, formatDateTime } from '../../../board/cells';
import { MONTH_NAMES } from '../../../board/months';
import { api } from '../../../ipc/ipc';
import { Icon } from '../../../ui/Icon';
import { isPinned, OPEN_KEY, preview, type Note } from '../../notes/logic';
import { is_done, type Task } from '../../../team-server/bulletinRecords';
import { startOfToday } from '../stats';
import { sentTasks, taskActivity } from '../teamTasks';
import type { CardContext } from './extra';
import { Empty, goTo } from './parts';

// ---- notes

export const NOTES_CHANGED = 'velora:notes-changed';

/** The notes list: loaded on first use, again on focus and whenever notes change. */
export function useNotes(): Note[] {
  const [notes, setNotes] = useState<Note[]>([]);
  const load = useCallback(() => {
    api
      .notesList()
      .then((list) => {
        if (Array.isArray(list)) setNotes(list as Note[]);
      })
      // a failed load keeps the last list
      .catch(() => {});
  }, []);
  useEffect(() => {
    load();
    window.addEventListener(NOTES_CHANGED, load);
    window.addEventListener('focus', load);
    return () => {
      window.removeEventListener(NOTES_CHANGED, load);
      window.removeEventListener('focus', load);
    };
  }, [load]);
  return notes;
}

function openNote(id: string): void {
  try {
    sessionStorage.setItem(OPEN_KEY, id);
  } catch {
    // the notes page opens without the note
  }
  goTo('notes');
}

export function NotesCard() {
  const notes = useNotes();
  const latest = [...notes].sort((a, b) => (b.updated_at ?? 0) - (a.updated_at ?? 0)).slice(0, 5);
  return (
    <>
      {latest.length === 0 ? (
        <Empty text="No notes yet." />
      ) : (
        <ul className="hc-list">
          {latest.map((n) => (
            <li key={n.id}>
              <button type="button" className="hc-note" onClick={() => openNote(n.id)}>
                <span className="hc-row-name">
                  {isPinned(n) ? (
                    <span className="hc-pin" title="Pinned">
                      <Icon name="pin" />{' '}
                    </span>
                  ) : null}
                  {n.title.trim() || 'Untitled note'}
                </span>
                <span className="hc-dim">{preview(n.body, 90)}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="hc-link" onClick={() => goTo('notes')}>
        All notes ›
      </button>
    </>
  );
}

export function RemindersCard() {
  const notes = useNotes();
  const soon = notes
    .filter(
      (n) =>
        typeof n.reminder_at === 'number' &&
        !(n as Note & { reminder_fired?: number | boolean }).reminder_fired,
    )
    .sort((a, b) => (a.reminder_at ?? 0) - (b.reminder_at ?? 0))
    .slice(0, 6);
  if (soon.length === 0) return <Empty text="No reminders set." />;
  return (
    <ul className="hc-list">
      {soon.map((n) => (
        <li key={n.id}>
          <button type="button" className="hc-row" onClick={() => openNote(n.id)}>
            <span className="hc-row-name">{n.title.trim() || 'Untitled note'}</span>
            <span className="hc-row-meta">{formatDateTime(n.reminder_at)}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

const escapeHtml = (s: string) =>
  s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/** The note a quick note saves: first line as title, the text as one paragraph. */
export function quickNote(text: string) {
  const title = (text.split('\n')[0] ?? '').trim().slice(0, 40);
  return {
    title,
    body: `<p>${escapeHtml(text).replace(/\r?\n/g, '<br>')}</p>`,
    color: 'default',
    reminder_at: null,
    repeat: null,
    links: [],
  };
}

export const SAVED_MS = 1800;

export function QuickNoteCard() {
  const [text, setText] = useState('');
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!saved) return;
    const t = setTimeout(() => setSaved(false), SAVED_MS);
    return () => clearTimeout(t);
  }, [saved]);
  const save = async () => {
    if (!text.trim() || busy) return;
    setBusy(true);
    setError(null);
    try {
      await api.noteSave(quickNote(text));
      setText('');
      setSaved(true);
      window.dispatchEvent(new CustomEvent(NOTES_CHANGED));
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="hc-qnote">
      <textarea
        value={text}
        placeholder="Type a quick note…"
        aria-label="Quick note"
        rows={4}
        onChange={(e) => setText(e.target.value)}
      />
      <div className="hc-buttons">
        <button
          type="button"
          className="btn btn-primary"
          disabled={busy || !text.trim()}
          onClick={() => void save()}
        >
          Save to Notes
        </button>
        {saved ? <span className="hc-good">Saved to Notes ✓</span> : null}
        {error ? <span className="hc-bad">{error}</span> : null}
      </div>
    </div>
  );
}

// ---- calendar

export interface CalendarEntry {
  at: number;
  mark: '◆' | '☑' | '📅';
  text: string;
  late: boolean;
  open?: () => void;
}

const WEEK_HEAD = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

/** The days of a month's grid, Monday first: the days before the 1st are null. */
export function monthCells(year: number, month: number): (number | null)[] {
  const first = new Date(year, month, 1);
  const lead = (first.getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  const cells: (number | null)[] = Array.from({ length: lead }, () => null);
  for (let d = 1; d <= days; d++) cells.push(new Date(year, month, d).getTime());
  return cells;
}

export function CalendarCard({ ctx, entries }: { ctx: CardContext; entries: CalendarEntry[] }) {
  const today = startOfToday(ctx.now);
  const [shown, setShown] = useState(() => {
    const d = new Date(today);
    return { y: d.getFullYear(), m: d.getMonth() };
  });
  const [picked, setPicked] = useState<number | null>(null);
  const byDay = new Map<number, CalendarEntry[]>();
  for (const e of entries) {
    const day = startOfToday(e.at);
    byDay.set(day, [...(byDay.get(day) ?? []), e]);
  }
  const step = (n: number) =>
    setShown(({ y, m }) => {
      const d = new Date(y, m + n, 1);
      return { y: d.getFullYear(), m: d.getMonth() };
    });
  const list = picked === null ? [] : (byDay.get(picked) ?? []);
  return (
    <div className="hc-cal">
      <div className="hc-cal-head">
        <button
          type="button"
          className="hc-link"
          aria-label="Previous month"
          onClick={() => step(-1)}
        >
          ‹
        </button>
        <b>
          {MONTH_NAMES[shown.m]} {shown.y}
        </b>
        <button type="button" className="hc-link" aria-label="Next month" onClick={() => step(1)}>
          ›
        </button>
      </div>
      <div className="hc-cal-grid">
        {WEEK_HEAD.map((d) => (
          <span key={d} className="hc-cal-wd">
            {d}
          </span>
        ))}
        {monthCells(shown.y, shown.m).map((day, i) => {
          if (day === null) return <span key={`x${i}`} />;
          const here = byDay.get(day) ?? [];
          const cls = [
            'hc-cal-day',
            day === today ? 'today' : '',
            here.some((e) => e.late) ? 'late' : '',
            picked === day ? 'picked' : '',
          ]
            .filter(Boolean)
            .join(' ');
          return (
            <button key={day} type="button" className={cls} onClick={() => setPicked(day)}>
              {new Date(day).getDate()}
              {here.length > 0 ? <span className="hc-cal-dot">{here.length}</span> : null}
            </button>
          );
        })}
      </div>
      {picked !== null ? (
        <div className="hc-cal-list">
          <p className="hc-dim">{formatDate(picked)}</p>
          {list.length === 0 ? (
            <Empty text="Nothing on this day" />
          ) : (
            <ul className="hc-list">
              {list.map((e, i) => (
                <li key={i}>
                  <button type="button" className="hc-row" onClick={e.open}>
                    <span>{e.mark}</span>
                    <span className={`hc-row-name${e.late ? ' hc-bad' : ''}`}>{e.text}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      ) : null}
    </div>
  );
}

// ---- team-server task cards: their data comes from the bulletin operations while signed in

/** Opens a task on the tasks page, in the completed list when it is done. */
export function openTask(task: Task): void {
  try {
    sessionStorage.setItem('velora.task-open', task.id);
    sessionStorage.setItem('velora.task-done', is_done(task) ? '1' : '0');
  } catch {
    // the tasks page opens without the task
  }
  goTo('tasks');
}

export function MyTasksCard({ ctx }: { ctx: CardContext }) {
  return (
    <>
      {ctx.myTasks ?? null}
      <button type="button" className="hc-link" onClick={() => goTo('tasks')}>
        View all ›
      </button>
    </>
  );
}

export function activityCard(ctx: CardContext) {
  const events = ctx.team ? taskActivity(ctx.team.tasks) : [];
  if (events.length === 0) return <Empty text="No task activity yet." />;
  return (
    <ul className="hc-list">
      {events.map((e) => (
        <li key={`${e.kind}:${e.task.id}`}>
          <button type="button" className="hc-row" onClick={() => openTask(e.task)}>
            <span className="ui-pill">{e.kind}</span>
            <span className="hc-row-name">{e.task.title}</span>
            <span className="hc-dim">{formatDateTime(e.at)}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

export function sentCard(ctx: CardContext) {
  const sent = ctx.team ? sentTasks(ctx.team.tasks, ctx.team.me) : [];
  if (sent.length === 0) return <Empty text="You have not sent any tasks." />;
  return (
    <ul className="hc-list">
      {sent.map((t) => {
        const done = is_done(t);
        return (
          <li key={t.id}>
            <button type="button" className="hc-row" onClick={() => openTask(t)}>
              <span className={done ? 'hc-row-name hc-done' : 'hc-row-name'}>{t.title}</span>
              <span className="hc-dim">{t.assignee_name || '—'}</span>
              <span className="hc-dim">
                {done ? 'done' : t.due_at === null ? 'No date' : formatDate(t.due_at)}
              </span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}
