// A month of the user's own dates: tasks by due date, company events and the user's items.
import { useCallback, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import { list_announcements, list_tasks } from '../../team-server/bulletin';
import { is_done, type Announcement, type Task } from '../../team-server/bulletinRecords';
import { openTask } from '../home/cards/personalCards';
import { storedMe, useMyWork, type MyWorkItem } from '../home/mywork';
import { kindOf } from './bulletinRules';
import { monthGrid, sameDay } from './monthGrid';
import { openProject } from './taskKeys';
import { useBulletinRefresh } from './useBulletinRefresh';
import './bulletin.css';

const WEEKDAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
const SHOWN_PER_DAY = 3;

interface Entry {
  key: string;
  at: number;
  text: string;
  color: string;
  done: boolean;
  tip: string;
  open: () => void;
}

export function calendarEntries(
  tasks: Task[],
  me: string,
  announcements: Announcement[],
  items: readonly MyWorkItem[],
): Entry[] {
  const out: Entry[] = [];
  for (const t of tasks) {
    if (t.assignee_id !== me || t.due_at === null) continue;
    out.push({
      key: 't' + t.id,
      at: t.due_at,
      text: '✓ ' + t.title,
      color: 'var(--brand)',
      done: is_done(t),
      tip: 'Task: ' + t.title,
      open: () => openTask(t),
    });
  }
  for (const a of announcements) {
    if (a.event_at === null) continue;
    const k = kindOf(a.kind);
    out.push({
      key: 'a' + a.id,
      at: a.event_at,
      text: (k.icon || '📅') + ' ' + a.title,
      color: '#6366F1',
      done: false,
      tip: a.title,
      open: () => useBoard.getState().setView('announcements'),
    });
  }
  for (const w of items) {
    if (w.due === null) continue;
    out.push({
      key: 'i' + w.item.id,
      at: w.due,
      text: '◆ ' + w.item.name,
      color: w.status?.color || 'var(--text-2)',
      done: w.done,
      tip: [w.boardName, 'Item', w.status?.text ?? ''].filter(Boolean).join(' · '),
      open: () => void openProject(w.boardId, w.item.id).catch(() => {}),
    });
  }
  return out.sort((a, b) => a.at - b.at);
}

/** The entries by the local midnight of their day, each day's kept in order. */
function byDay(entries: Entry[]): Map<number, Entry[]> {
  const days = new Map<number, Entry[]>();
  for (const e of entries) {
    const d = new Date(e.at);
    d.setHours(0, 0, 0, 0);
    const start = d.getTime();
    const list = days.get(start);
    if (list) list.push(e);
    else days.set(start, [e]);
  }
  return days;
}

export function MyCalendarPage() {
  const [now] = useState(() => Date.now());
  const [month, setMonth] = useState(() => {
    const d = new Date(now);
    return { y: d.getFullYear(), m: d.getMonth() };
  });
  const [tasks, setTasks] = useState<{ tasks: Task[]; me: string }>({ tasks: [], me: '' });
  const [announcements, setAnnouncements] = useState<Announcement[]>([]);
  const [me] = useState(storedMe);
  const items = useMyWork(me);

  const load = useCallback(async () => {
    const [t, a] = await Promise.allSettled([list_tasks(), list_announcements()]);
    if (t.status === 'fulfilled') setTasks(t.value);
    if (a.status === 'fulfilled') setAnnouncements(a.value.announcements);
  }, []);
  useBulletinRefresh(load);

  const days = useMemo(
    () => byDay(calendarEntries(tasks.tasks, tasks.me, announcements, items)),
    [tasks, announcements, items],
  );
  const grid = monthGrid(month.y, month.m);
  const move = (by: number) => {
    const d = new Date(month.y, month.m + by, 1);
    setMonth({ y: d.getFullYear(), m: d.getMonth() });
  };
  const title = new Date(month.y, month.m, 1).toLocaleDateString('en-GB', {
    month: 'long',
    year: 'numeric',
  });

  return (
    <section className="ui-page bulletin-page" data-view-module="BulletinViews">
      <div className="ui-head">
        <div>
          <h2>Calendar</h2>
          <p className="ui-dim">Items you own and tasks assigned to you, across every space</p>
        </div>
      </div>
      <div className="ui-card ui-card-pad">
        <div className="ui-head mycal-head">
          <div>
            <h3 className="ann-title">My calendar</h3>
            <p className="ui-dim">Your items by due date, plus your tasks (✓)</p>
          </div>
          <div className="ui-toolbar">
            <button
              type="button"
              className="btn"
              aria-label="Previous month"
              onClick={() => move(-1)}
            >
              ‹
            </button>
            <b className="mycal-month">{title}</b>
            <button type="button" className="btn" aria-label="Next month" onClick={() => move(1)}>
              ›
            </button>
            <button
              type="button"
              className="btn"
              onClick={() => {
                const d = new Date(now);
                setMonth({ y: d.getFullYear(), m: d.getMonth() });
              }}
            >
              Today
            </button>
          </div>
        </div>
        <div className="mycal-grid" role="grid" aria-label={title}>
          {WEEKDAYS.map((d) => (
            <div key={d} className="mycal-weekday" role="columnheader">
              {d}
            </div>
          ))}
          {grid.flat().map((day) => {
            const list = days.get(day.start) ?? [];
            const cls = [
              'mycal-day',
              day.inMonth ? '' : 'other',
              sameDay(day.start, now) ? 'today' : '',
            ]
              .filter(Boolean)
              .join(' ');
            return (
              <div key={day.start} className={cls} role="gridcell">
                <span className="mycal-num">{day.day}</span>
                {list.slice(0, SHOWN_PER_DAY).map((e) => (
                  <button
                    key={e.key}
                    type="button"
                    className={e.done ? 'mycal-entry done' : 'mycal-entry'}
                    style={{ borderLeftColor: e.color }}
                    title={e.tip}
                    onClick={e.open}
                  >
                    {e.text}
                  </button>
                ))}
                {list.length > SHOWN_PER_DAY ? (
                  <span className="ui-dim">{'+' + (list.length - SHOWN_PER_DAY) + ' more'}</span>
                ) : null}
              </div>
            );
          })}
        </div>
      </div>
    </section>
  );
}
