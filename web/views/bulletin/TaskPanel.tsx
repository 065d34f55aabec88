// The side panel of one task: its facts, completion, and the thread of updates with @-mentions.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  assignable_people,
  complete_task,
  delete_task,
  post_task_update,
  task_updates,
} from '../../team-server/bulletin';
import { is_done, type Me, type Task, type TaskUpdate } from '../../team-server/bulletinRecords';
import { confirm } from '../../ui/Dialog';
import { PRIORITY_PILL } from './bulletinRules';
import { MentionInput } from '../../ui/MentionInput';
import { mentionedIn, type Mentionable } from '../../ui/mentionText';
import { openProject } from './taskKeys';
import { messageOf } from './useBulletinList';
import { useBulletinRefresh } from './useBulletinRefresh';

const PANEL_PRIORITY_COLOR: Record<string, string> = {
  low: 'var(--text-2)',
  medium: 'var(--warn)',
  high: '#e5534b',
  critical: '#7a1020',
};

const day = (ms: number) =>
  new Date(ms).toLocaleDateString('en-GB', { day: 'numeric', month: 'short', year: 'numeric' });
const dayTime = (ms: number) =>
  new Date(ms).toLocaleString('en-GB', {
    day: 'numeric',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });

export async function confirmDeleteTask(id: string): Promise<boolean> {
  const sure = await confirm('Delete this task?', {
    body: 'The task and its updates are removed for you and the person it is assigned to.',
    confirmText: 'Delete',
    danger: true,
  });
  if (sure) await delete_task(id);
  return sure;
}

export function TaskPanel(props: {
  task: Task;
  me: Me;
  onEdit: () => void;
  onClose: () => void;
  onError: (message: string) => void;
}) {
  const { task, onError } = props;
  const done = is_done(task);
  const [updates, setUpdates] = useState<TaskUpdate[]>([]);
  const [people, setPeople] = useState<Mentionable[]>([]);
  const [text, setText] = useState('');
  const picked = useRef<Mentionable[]>([]);

  const load = useCallback(async () => {
    try {
      setUpdates(await task_updates(task.id));
    } catch (e) {
      onError(messageOf(e));
    }
  }, [task.id, onError]);
  useBulletinRefresh(load);
  useEffect(() => {
    void assignable_people().then(setPeople);
  }, []);

  const act = (run: () => Promise<unknown>) => {
    run().catch((e: unknown) => onError(messageOf(e)));
  };

  const post = () => {
    const body = text.trim();
    if (!body) return;
    const ids = mentionedIn(body, picked.current);
    act(async () => {
      await post_task_update(task.id, body, ids);
      setText('');
      picked.current = [];
    });
  };

  const pill = PRIORITY_PILL[task.priority] ?? PRIORITY_PILL.medium;
  const creator = task.creator_id === props.me.id;
  const newestFirst = updates.slice().sort((a, b) => b.created_at - a.created_at);

  return (
    <aside className="ui-card task-panel" aria-label="Task">
      <div className="ui-toolbar task-panel-head">
        <button
          type="button"
          className="btn btn-primary"
          onClick={() => act(() => complete_task(task.id, !done))}
        >
          {done ? '↺ Re-open' : '✓ Mark complete'}
        </button>
        {creator ? (
          <>
            <button type="button" className="btn" onClick={props.onEdit}>
              Edit
            </button>
            <button
              type="button"
              className="btn btn-danger"
              onClick={() =>
                act(async () => {
                  if (await confirmDeleteTask(task.id)) props.onClose();
                })
              }
            >
              Delete
            </button>
          </>
        ) : null}
        <button
          type="button"
          className="btn task-panel-close"
          aria-label="Close"
          onClick={props.onClose}
        >
          ×
        </button>
      </div>
      <h3 className={done ? 'task-panel-title done' : 'task-panel-title'}>{task.title}</h3>
      <dl className="task-facts">
        <dt>Assigned to</dt>
        <dd>{task.assignee_name || '—'}</dd>
        <dt>From</dt>
        <dd>{task.creator_name || '—'}</dd>
        <dt>Priority</dt>
        <dd style={{ color: PANEL_PRIORITY_COLOR[task.priority] }}>{pill?.label}</dd>
        <dt>Due</dt>
        <dd>{task.due_at !== null ? day(task.due_at) : '—'}</dd>
        <dt>Project</dt>
        <dd>
          {task.board_id ? (
            <button
              type="button"
              className="btn task-link"
              onClick={() => act(() => openProject(task.board_id as string, task.item_id))}
            >
              {task.link_label || 'Open project'}
            </button>
          ) : (
            task.link_label || '—'
          )}
        </dd>
        {done && task.completed_at !== null ? (
          <>
            <dt>Completed</dt>
            <dd>{dayTime(task.completed_at)}</dd>
          </>
        ) : null}
      </dl>
      {task.body ? <p className="task-body">{task.body}</p> : null}
      <h4>Updates</h4>
      <div className="task-update-box">
        <MentionInput
          className="ui-field"
          rows={3}
          value={text}
          placeholder="Write an update… use @ to mention someone"
          label="Write an update"
          people={people}
          onChange={setText}
          onPick={(p) => picked.current.push(p)}
          submitOn="mod-enter"
          onSubmit={post}
          place="below"
        />
        <button type="button" className="btn btn-primary" disabled={!text.trim()} onClick={post}>
          Post update
        </button>
      </div>
      {newestFirst.length === 0 ? <p className="ui-dim">No updates yet.</p> : null}
      <ul className="ui-list">
        {newestFirst.map((u) => (
          <li key={u.id} className="task-update">
            <div className="ui-dim">
              <b>{u.author_name}</b> {dayTime(u.created_at)}
            </div>
            <p className="task-body">{u.body}</p>
          </li>
        ))}
      </ul>
    </aside>
  );
}
