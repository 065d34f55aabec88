// The editor of a new or existing task.
import { useEffect, useState } from 'react';
import { useBoard } from '../../board/board';
import { assignable_people, type TaskDraft } from '../../team-server/bulletin';
import type { Me, Priority, Task } from '../../team-server/bulletinRecords';
import { list_people } from '../../team-server/people';
import { DatePicker } from '../../registry/parts';
import { isoDay, parseIsoDay } from '../../registry/prefs';
import { dueFromDay } from './bulletinRules';
import { EditorFrame } from './EditorFrame';

interface Choice {
  id: string;
  label: string;
}

/** The user first as "(me)", then connections and the current assignee, others marked. */
export function assigneeChoices(
  me: Me,
  people: Me[],
  connected: Set<string>,
  current: { id: string; name: string } | null,
): Choice[] {
  const out: Choice[] = [{ id: me.id, label: me.name + ' (me)' }];
  const seen = new Set([me.id]);
  const add = (p: { id: string; name: string }) => {
    if (!p.id || seen.has(p.id)) return;
    seen.add(p.id);
    out.push({ id: p.id, label: connected.has(p.id) ? p.name : p.name + ' (not a connection)' });
  };
  for (const p of people) if (connected.has(p.id)) add(p);
  if (current) add(current);
  return out;
}

/** What the dialog says under "Assign to": tasks go to connections only. */
export function assignHint(connections: number): string {
  return connections === 0
    ? 'Tasks go to you and to your connections, and you have no connections yet. Connect with a colleague to send them work.'
    : 'Only your connections are listed. To send a task to someone else, connect with them first.';
}

const PRIORITIES: [Priority, string][] = [
  ['low', 'Low'],
  ['medium', 'Medium'],
  ['high', 'High'],
  ['critical', 'Critical'],
];

export function TaskEditor(props: {
  me: Me;
  task: Partial<Task>;
  onSave: (draft: TaskDraft) => Promise<void>;
  onClose: () => void;
}) {
  const t = props.task;
  const editing = Boolean(t.id);
  const boards = useBoard((s) => s.boards);
  const [title, setTitle] = useState(t.title ?? '');
  const [body, setBody] = useState(t.body ?? '');
  const [assignee, setAssignee] = useState(t.assignee_id || props.me.id);
  const [priority, setPriority] = useState<Priority>(t.priority ?? 'medium');
  const [day, setDay] = useState(isoDay(t.due_at));
  const [boardId, setBoardId] = useState(t.board_id ?? '');
  const [linkLabel, setLinkLabel] = useState(t.link_label ?? '');
  const [choices, setChoices] = useState<Choice[]>(() =>
    assigneeChoices(props.me, [], new Set(), null),
  );
  const [connections, setConnections] = useState<number | null>(null);

  useEffect(() => {
    let live = true;
    void Promise.all([assignable_people(), list_people().catch(() => [])]).then(([people, all]) => {
      if (!live) return;
      const connected = new Set(all.filter((p) => p.connection === 'connected').map((p) => p.id));
      const current = t.assignee_id ? { id: t.assignee_id, name: t.assignee_name ?? '' } : null;
      setChoices(assigneeChoices(props.me, people, connected, current));
      setConnections([...connected].filter((id) => id !== props.me.id).length);
    });
    return () => {
      live = false;
    };
  }, [props.me, t.assignee_id, t.assignee_name]);

  const heading = editing ? 'Edit task' : 'New task';
  const save = () =>
    props.onSave({
      ...t,
      title: title.trim(),
      body,
      assignee_id: assignee,
      priority,
      due_at: dueFromDay(day),
      board_id: boardId || null,
      link_label: boardId ? linkLabel : '',
      status: t.status ?? 'open',
    });

  return (
    <EditorFrame
      heading={heading}
      saveLabel={editing ? 'Save' : 'Send task'}
      canSave={title.trim() !== ''}
      onSave={save}
      onClose={props.onClose}
    >
      <label className="ui-label">
        Task
        <input
          value={title}
          placeholder="What needs doing?"
          onChange={(e) => setTitle(e.target.value)}
        />
      </label>
      <label className="ui-label">
        Details
        <textarea rows={4} value={body} onChange={(e) => setBody(e.target.value)} />
      </label>
      <label className="ui-label">
        Assign to
        <select className="ui-field" value={assignee} onChange={(e) => setAssignee(e.target.value)}>
          {choices.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
      </label>
      {connections !== null ? (
        <p className="ui-note task-assign-hint">
          {assignHint(connections)}{' '}
          <button
            type="button"
            className="btn"
            onClick={() => {
              props.onClose();
              useBoard.getState().setView('friends');
            }}
          >
            Open Connections
          </button>
        </p>
      ) : null}
      <label className="ui-label">
        Priority
        <select
          className="ui-field"
          value={priority}
          onChange={(e) => setPriority(e.target.value as Priority)}
        >
          {PRIORITIES.map(([key, label]) => (
            <option key={key} value={key}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label className="ui-label">
        Due date
        {/* Shown in the user's chosen date format, not the platform's. */}
        <DatePicker
          className="vx-date ui-date"
          title="Due date"
          ms={day ? parseIsoDay(day) : null}
          onPick={(ms) => setDay(ms === null ? '' : isoDay(ms))}
        />
      </label>
      <label className="ui-label">
        Project
        <select
          className="ui-field"
          value={boardId}
          onChange={(e) => {
            setBoardId(e.target.value);
            setLinkLabel(boards.find((b) => b.id === e.target.value)?.name ?? '');
          }}
        >
          <option value="">— None —</option>
          {boards.map((b) => (
            <option key={b.id} value={b.id}>
              {b.name}
            </option>
          ))}
        </select>
      </label>
    </EditorFrame>
  );
}
