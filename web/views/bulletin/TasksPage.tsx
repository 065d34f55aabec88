// Tasks sent between colleagues: chips, the list, its row menu, the editor and the side panel.
// The completed list is the same page with its flag on.
import { memo, useCallback, useMemo, useState, type MouseEvent } from 'react';
import { complete_task, list_tasks, save_task, type TaskList } from '../../team-server/bulletin';
import { current_me, is_done, type Task } from '../../team-server/bulletinRecords';
import { personLook } from '../../ui/Avatar';
import type { MenuEntry } from '../../ui/Menu';
import { BulletinChip } from './BulletinChip';
import { BulletinMenu } from './BulletinMenu';
import {
  dueLabel,
  initialsOf,
  paletteColor,
  PRIORITY_PILL,
  shortDay,
  taskCounts,
  tasksShown,
  type TaskFilter,
} from './bulletinRules';
import { confirmDeleteTask, TaskPanel } from './TaskPanel';
import { TaskEditor } from './TaskEditor';
import { openProject, takeTaskOpening } from './taskKeys';
import { messageOf, useBulletinList } from './useBulletinList';
import { useRevealMore } from '../../ui/useRevealMore';
import './bulletin.css';

function Person({ name, id, you }: { name: string; id: string; you: boolean }) {
  if (!name) return <span className="ui-dim">—</span>;
  return (
    <span className="ui-row task-person">
      <span className="bulletin-initials" style={personLook(name, id || null)}>
        {initialsOf(name)}
      </span>
      {you ? 'You' : (name.split(/\s+/)[0] ?? name)}
    </span>
  );
}

interface RowActions {
  open: (id: string) => void;
  menu: (t: Task, x: number, y: number) => void;
  complete: (t: Task, done: boolean) => void;
  project: (boardId: string) => void;
}

// A row redraws only when its task, its person or its selection changes.
const TaskRow = memo(function TaskRow({
  task: t,
  on,
  personName,
  personId,
  personYou,
  actions,
}: {
  task: Task;
  on: boolean;
  personName: string;
  personId: string;
  personYou: boolean;
  actions: RowActions;
}) {
  const done = is_done(t);
  const pill = PRIORITY_PILL[t.priority] ?? PRIORITY_PILL.medium;
  return (
    <tr
      className={on ? 'on' : undefined}
      onClick={() => actions.open(t.id)}
      onContextMenu={(e: MouseEvent) => {
        e.preventDefault();
        actions.menu(t, e.clientX, e.clientY);
      }}
    >
      <td onClick={(e) => e.stopPropagation()}>
        <input
          type="checkbox"
          checked={done}
          title={done ? 'Re-open' : 'Mark complete'}
          aria-label={done ? 'Re-open' : 'Mark complete'}
          onChange={() => actions.complete(t, !done)}
        />
      </td>
      <td>
        <div className={done ? 'task-title done' : 'task-title'}>{t.title}</div>
        {t.body ? <div className="ui-dim task-details">{t.body}</div> : null}
      </td>
      <td>
        {t.link_label ? (
          <button
            type="button"
            className="ui-pill task-chip"
            style={{ background: paletteColor(t.link_label), color: '#111' }}
            onClick={(e) => {
              e.stopPropagation();
              if (t.board_id) actions.project(t.board_id);
            }}
          >
            {t.link_label}
          </button>
        ) : (
          <span className="ui-dim">—</span>
        )}
      </td>
      <td>
        <Person name={personName} id={personId} you={personYou} />
      </td>
      <td>
        {done ? (t.completed_at !== null ? shortDay(t.completed_at) : '—') : dueLabel(t.due_at)}
      </td>
      <td>
        <span className="ui-pill" style={{ background: pill?.color, color: '#fff' }}>
          {pill?.label}
        </span>
      </td>
      <td>{t.update_count}</td>
    </tr>
  );
});

export function TasksPage({ completed: startCompleted }: { completed: boolean }) {
  const [opening] = useState(takeTaskOpening);
  const [completed, setCompleted] = useState(opening.completed ?? startCompleted);
  const [filter, setFilter] = useState<TaskFilter>(opening.filter ?? 'mine');
  const { data, loadError, load } = useBulletinList<TaskList>(list_tasks);
  const [error, setError] = useState('');
  const [editor, setEditor] = useState<Partial<Task> | null>(opening.draft);
  const [openId, setOpenId] = useState<string | null>(opening.openId);
  const [menu, setMenu] = useState<{ t: Task; x: number; y: number } | null>(null);
  const [me] = useState(current_me);

  const onError = useCallback((m: string) => setError(m), []);

  const meId = data?.me ?? me.id;
  const self = useMemo(() => ({ id: meId, name: me.name }), [meId, me.name]);
  const tasks = useMemo(() => data?.tasks ?? [], [data]);
  const counts = useMemo(() => taskCounts(tasks, meId), [tasks, meId]);
  const shown = useMemo(
    () => tasksShown(tasks, meId, filter, completed),
    [tasks, meId, filter, completed],
  );
  const open = openId ? tasks.find((t) => t.id === openId) : undefined;
  const openAt = open ? shown.indexOf(open) + 1 : 0;
  const [drawn, markEnd] = useRevealMore(shown.length, completed ? 'done' : filter, openAt);

  const act = useCallback((run: () => Promise<unknown>) => {
    run().catch((e: unknown) => setError(messageOf(e)));
  }, []);
  const rowActions = useMemo<RowActions>(
    () => ({
      open: setOpenId,
      menu: (t, x, y) => setMenu({ t, x, y }),
      complete: (t, done) => act(() => complete_task(t.id, done)),
      project: (boardId) => act(() => openProject(boardId)),
    }),
    [act],
  );

  const entries = (t: Task): MenuEntry[] => {
    const list: MenuEntry[] = [
      { label: 'Open', run: () => setOpenId(t.id) },
      {
        label: is_done(t) ? 'Re-open' : 'Mark complete',
        run: () => act(() => complete_task(t.id, !is_done(t))),
      },
    ];
    if (t.board_id)
      list.push({
        label: 'Go to project',
        run: () => act(() => openProject(t.board_id as string)),
      });
    if (t.creator_id === meId)
      list.push(
        { label: 'Edit', run: () => setEditor(t) },
        {
          label: 'Delete',
          danger: true,
          apart: true,
          run: () =>
            act(async () => {
              if ((await confirmDeleteTask(t.id)) && openId === t.id) setOpenId(null);
            }),
        },
      );
    return list;
  };

  const chip = (label: string, n: number, on: boolean, pick: () => void) => (
    <BulletinChip key={label} on={on} onPick={pick}>
      {label}
      <span className="count">{n}</span>
    </BulletinChip>
  );
  const choose = (f: TaskFilter) => {
    setFilter(f);
    setCompleted(false);
    setError('');
  };

  const whoColumn = filter === 'sent' ? 'Sent to' : 'From';
  const who = (t: Task) => {
    const showAssignee = filter === 'sent' || (filter !== 'mine' && t.creator_id === meId);
    return showAssignee
      ? { name: t.assignee_name, id: t.assignee_id, you: t.assignee_id === meId }
      : { name: t.creator_name, id: t.creator_id, you: false };
  };

  return (
    <section className="ui-page bulletin-page tasks-page" data-view-module="BulletinViews">
      <div className="ui-head ui-head-wrap">
        <div>
          <h2>{completed ? 'Completed tasks' : 'Tasks'}</h2>
          <p className="ui-dim">
            {completed
              ? 'A permanent record of every finished task, with its updates. Open one to read it back, or re-open it if more work is needed.'
              : 'Send a task to a team member or yourself, and link it to a project item. Each task keeps its own updates.'}
          </p>
        </div>
        <button type="button" className="btn btn-primary" onClick={() => setEditor({})}>
          New task
        </button>
      </div>
      <div className="ui-toolbar">
        {chip('Assigned to me', counts.mine, !completed && filter === 'mine', () => choose('mine'))}
        {chip('Sent by me', counts.sent, !completed && filter === 'sent', () => choose('sent'))}
        {chip('All', counts.all, !completed && filter === 'all', () => choose('all'))}
        {chip('Completed', counts.done, completed, () => (setCompleted(true), setError('')))}
      </div>
      {loadError ? (
        <p className="ui-note ui-note-error">
          {"Couldn't load tasks: " + loadError + ' '}
          <button type="button" className="btn" onClick={() => void load()}>
            Retry
          </button>
        </p>
      ) : null}
      {error ? <p className="ui-note ui-note-error">{error}</p> : null}
      <div className="tasks-body">
        <div className="ui-card tasks-table-wrap">
          <table className="tasks-table">
            <thead>
              <tr>
                <th aria-label="Done" />
                <th>Task</th>
                <th>Linked to</th>
                <th>{whoColumn}</th>
                <th>Due</th>
                <th>Priority</th>
                <th title="Updates">Upd.</th>
              </tr>
            </thead>
            <tbody>
              {shown.slice(0, drawn).map((t, i) => {
                const person = who(t);
                // Rows are keyed by place: another chip fills the rows already drawn instead of
                // building each one again.
                return (
                  <TaskRow
                    key={i}
                    task={t}
                    on={t.id === openId}
                    personName={person.name}
                    personId={person.id}
                    personYou={person.you}
                    actions={rowActions}
                  />
                );
              })}
              {drawn < shown.length ? (
                <tr className="tasks-more" aria-hidden ref={markEnd}>
                  <td colSpan={7} />
                </tr>
              ) : null}
            </tbody>
          </table>
          {data && shown.length === 0 ? (
            <p className="ui-empty bulletin-empty">
              {'Nothing here. '}
              <button type="button" className="btn" onClick={() => setEditor({})}>
                + New task
              </button>
            </p>
          ) : null}
        </div>
        {open ? (
          <TaskPanel
            key={open.id}
            task={open}
            me={self}
            onEdit={() => setEditor(open)}
            onClose={() => setOpenId(null)}
            onError={onError}
          />
        ) : null}
      </div>
      {menu ? (
        <BulletinMenu
          x={menu.x}
          y={menu.y}
          label={menu.t.title}
          entries={entries(menu.t)}
          onClose={() => setMenu(null)}
        />
      ) : null}
      {editor ? (
        <TaskEditor me={self} task={editor} onSave={save_task} onClose={() => setEditor(null)} />
      ) : null}
    </section>
  );
}
