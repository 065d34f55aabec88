// What the bulletins add to Home: banners of announcements, the greeting and the widget of the
// user's own tasks; signed in, also the tasks and events that Home's team cards read.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import {
  complete_task,
  list_announcements,
  list_tasks,
  mark_announcement_read,
} from '../../team-server/bulletin';
import {
  current_me,
  first_name,
  type Announcement,
  type Task,
} from '../../team-server/bulletinRecords';
import { local_set, read_json } from '../../team-server/localKeys';
import { is_signed_in } from '../../team-server/serverTransport';
import { greetingFor } from '../home/cards/summaryCards';
import { HomeView } from '../home/HomeView';
import { storedMe } from '../home/mywork';
import { myTaskCounts } from '../home/teamTasks';
import { personLook } from '../../ui/Avatar';
import { dueLabel, initialsOf, myOpenTasks } from './bulletinRules';
import { useBulletinRefresh } from './useBulletinRefresh';
import './bulletin.css';

export const DISMISSED_KEY = 'velora.ann-dismissed';
const GREETING_REDRAW_MS = 300000;

function dismissedIds(): string[] {
  const v = read_json<unknown>(DISMISSED_KEY);
  return Array.isArray(v) ? v.map(String) : [];
}

export function Banners({ list }: { list: Announcement[] }) {
  const [dismissed, setDismissed] = useState(dismissedIds);
  const shown = list.filter((a) => a.show_banner && !dismissed.includes(a.id));
  if (shown.length === 0) return null;
  return (
    <div className="home-banners">
      {shown.map((a) => (
        <div key={a.id} className="ui-note ui-note-info home-banner" role="status">
          <span className="home-banner-title">📢 {a.title}</span>
          <button
            type="button"
            className="btn"
            onClick={() => {
              void mark_announcement_read(a.id, true).catch(() => {});
              useBoard.getState().setView('announcements');
            }}
          >
            Read
          </button>
          <button
            type="button"
            className="btn"
            title="Dismiss"
            aria-label="Dismiss"
            onClick={() => {
              const next = [...dismissedIds(), a.id];
              local_set(DISMISSED_KEY, JSON.stringify(next));
              setDismissed(next);
            }}
          >
            ×
          </button>
        </div>
      ))}
    </div>
  );
}

export function MyTasksWidget({ tasks, me, now }: { tasks: Task[]; me: string; now: number }) {
  const mine = myOpenTasks(tasks, me, 8);
  const goTasks = () => useBoard.getState().setView('tasks');
  return (
    <div className="home-tasks">
      {mine.length === 0 ? (
        <p className="hc-empty">All done — nothing assigned to you 🎉</p>
      ) : (
        <ul className="hc-list">
          {mine.map((t) => (
            <li key={t.id} className="hc-row home-task">
              <input
                type="checkbox"
                title="Tick off"
                aria-label="Tick off"
                onChange={() => void complete_task(t.id, true).catch(() => {})}
              />
              <button type="button" className="hc-row-name home-task-title" onClick={goTasks}>
                {t.title}
              </button>
              <span className={t.due_at !== null && t.due_at < now ? 'hc-dim hc-bad' : 'hc-dim'}>
                {dueLabel(t.due_at, now)}
              </span>
              {t.link_label ? <span className="hc-dim">{t.link_label}</span> : null}
              {t.creator_id !== me && t.creator_name ? (
                <span
                  className="bulletin-initials"
                  title={'From ' + t.creator_name}
                  style={personLook(t.creator_name, t.creator_id)}
                >
                  {initialsOf(t.creator_name)}
                </span>
              ) : null}
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="btn" onClick={goTasks}>
        New task
      </button>
    </div>
  );
}

export function HomeBulletinShell() {
  const [announcements, setAnnouncements] = useState<Announcement[]>([]);
  const [tasks, setTasks] = useState<{ tasks: Task[]; me: string }>({
    tasks: [],
    me: current_me().id,
  });
  const [now, setNow] = useState(() => Date.now());

  const load = useCallback(async () => {
    const [a, t] = await Promise.allSettled([list_announcements(), list_tasks()]);
    if (a.status === 'fulfilled') setAnnouncements(a.value.announcements);
    if (t.status === 'fulfilled') setTasks(t.value);
  }, []);
  useBulletinRefresh(load);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), GREETING_REDRAW_MS);
    return () => clearInterval(timer);
  }, []);

  const signedIn = is_signed_in();
  const team = useMemo(
    () =>
      signedIn ? { me: tasks.me, tasks: tasks.tasks, announcements: announcements } : undefined,
    [signedIn, tasks, announcements],
  );
  const [me] = useState(() => (signedIn ? storedMe() : null));

  return (
    <>
      <Banners list={announcements} />
      <HomeView
        mode="home"
        greeting={{
          text: greetingFor(now),
          name: first_name(),
          ...myTaskCounts(tasks.tasks, tasks.me, now),
        }}
        myTasks={<MyTasksWidget tasks={tasks.tasks} me={tasks.me} now={now} />}
        me={me}
        team={team}
      />
    </>
  );
}
