// Everything assigned to the user: open tasks and items in three groups by due date, with
// their status and due date changed in place.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useBoard } from '../../board/board';
import { complete_task, list_tasks, save_task } from '../../team-server/bulletin';
import type { Task } from '../../team-server/bulletinRecords';
import { openTask } from '../home/cards/personalCards';
import { setMyWorkDue, setMyWorkStatus, storedMe, useMyWork } from '../home/mywork';
import { isoDay } from '../../registry/prefs';
import { dueFromDay } from './bulletinRules';
import {
  groupOf,
  taskStatus,
  TASK_STATUSES,
  WORK_GROUPS,
  workRows,
  type StatusLabel,
  type WorkRow,
} from './myWorkRows';
import { openProject } from './taskKeys';
import { useBulletinRefresh } from './useBulletinRefresh';
import { useRevealMore } from '../../ui/useRevealMore';
import './bulletin.css';

const NOT_STORED = 'This item has nowhere to store that change.';

function itemLabels(row: Extract<WorkRow, { kind: 'item' }>): StatusLabel[] {
  const raw = row.entry.statusColumn?.settings?.['labels'];
  if (!Array.isArray(raw)) return [];
  return raw.map((l: unknown, i) => {
    const r = (l && typeof l === 'object' ? l : {}) as Record<string, unknown>;
    return {
      id: typeof r.id === 'number' ? r.id : i,
      text: typeof r.text === 'string' ? r.text : '',
      color: typeof r.color === 'string' ? r.color : '',
    };
  });
}

function StatusChip(props: {
  current: StatusLabel | null;
  labels: StatusLabel[];
  busy: boolean;
  onPick: (l: StatusLabel) => void;
}) {
  const [open, setOpen] = useState<{ left: number; top: number } | null>(null);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: Event) => {
      if (e.type === 'pointerdown' && ref.current?.contains(e.target as Node)) return;
      setOpen(null);
    };
    const key = (e: KeyboardEvent) => e.key === 'Escape' && setOpen(null);
    document.addEventListener('pointerdown', close, true);
    window.addEventListener('scroll', close, true);
    window.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('pointerdown', close, true);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('keydown', key);
    };
  }, [open]);
  const text = props.current?.text || '(blank)';
  const style = { background: props.current?.color || 'var(--surface-2)', color: '#fff' };
  if (props.labels.length === 0)
    return (
      <span className="ui-pill work-status" style={style} title="This project has no Status column">
        {props.current?.text ?? '—'}
      </span>
    );
  return (
    <>
      <button
        type="button"
        className="ui-pill work-status"
        style={style}
        title="Change status"
        disabled={props.busy}
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          const height = 40 * props.labels.length + 12;
          const below = r.bottom + height <= window.innerHeight;
          setOpen({ left: r.left, top: below ? r.bottom + 4 : Math.max(0, r.top - height - 4) });
        }}
      >
        {text}
      </button>
      {open ? (
        <div
          ref={ref}
          role="menu"
          aria-label="Status"
          className="sb-menu popup-surface"
          style={{ position: 'fixed', width: 200, ...open }}
        >
          {props.labels.map((l) => (
            <button
              key={String(l.id)}
              type="button"
              role="menuitem"
              className="sb-menu-item"
              onClick={() => {
                setOpen(null);
                if (l.id !== props.current?.id) props.onPick(l);
              }}
            >
              <span className="work-dot" style={{ background: l.color }} />
              <span className="sb-menu-label">{l.text || '(blank)'}</span>
              {l.id === props.current?.id ? <span aria-label="current">✓</span> : null}
            </button>
          ))}
        </div>
      ) : null}
    </>
  );
}

function WorkGroup(props: {
  group: (typeof WORK_GROUPS)[number];
  list: WorkRow[];
  line: (row: WorkRow) => ReactNode;
}) {
  const { group: g, list } = props;
  const [drawn, markEnd] = useRevealMore(list.length, g.key);
  return (
    <section className="work-group" aria-label={g.label}>
      <h3 style={{ color: g.color }}>
        {g.label} <span className="ui-dim">{list.length}</span>
      </h3>
      {list.length === 0 ? (
        <p className="ui-dim">Nothing here 🎉</p>
      ) : (
        <ul className="ui-list">
          {list.slice(0, drawn).map(props.line)}
          {drawn < list.length ? <li className="work-more" aria-hidden ref={markEnd} /> : null}
        </ul>
      )}
    </section>
  );
}

export function MyWorkPage() {
  const [now] = useState(() => Date.now());
  const [tasks, setTasks] = useState<{ tasks: Task[]; me: string }>({ tasks: [], me: '' });
  const [me] = useState(storedMe);
  const items = useMyWork(me);
  const boards = useBoard((s) => s.boards);
  const [pending, setPending] = useState<
    Record<string, { status?: StatusLabel; due?: number | null }>
  >({});
  const [error, setError] = useState('');

  const load = useCallback(async () => {
    setTasks(await list_tasks());
  }, []);
  useBulletinRefresh(load);

  const change = (
    row: WorkRow,
    patch: { status?: StatusLabel; due?: number | null },
    run: () => Promise<unknown>,
  ) => {
    setPending((p) => ({ ...p, [row.key]: patch }));
    run()
      .catch((e: unknown) => {
        const msg = e instanceof Error && e.message ? e.message : NOT_STORED;
        setError("Couldn't save \u201c" + row.title + '\u201d: ' + msg);
      })
      .finally(() =>
        setPending((p) => {
          const next = { ...p };
          delete next[row.key];
          return next;
        }),
      );
  };

  const rows = workRows(tasks.tasks, tasks.me, items);
  const openRow = (row: WorkRow) => {
    if (row.kind === 'task') openTask(row.task);
    else void openProject(row.entry.boardId, row.entry.item.id).catch(() => {});
  };

  const line = (row: WorkRow) => {
    const busy = row.key in pending;
    const p = pending[row.key] ?? {};
    const due = 'due' in p ? (p.due ?? null) : row.due;
    const boardId = row.kind === 'task' ? row.task.board_id : row.entry.boardId;
    const board = boardId ? boards.find((b) => b.id === boardId) : undefined;
    const project =
      board?.name || (row.kind === 'item' ? row.entry.boardName : row.task.link_label) || '—';
    let current: StatusLabel | null;
    let labels: StatusLabel[];
    if (row.kind === 'task') {
      current = p.status ?? taskStatus(row.task.status);
      labels = [...TASK_STATUSES];
    } else {
      const s = row.entry.status;
      current = p.status ?? (s ? { id: s.id, text: s.text, color: s.color } : null);
      labels = itemLabels(row);
    }
    const pickStatus = (l: StatusLabel) =>
      change(row, { status: l }, () =>
        row.kind === 'task'
          ? l.id === 'done'
            ? complete_task(row.task.id, true)
            : save_task({ ...row.task, status: l.id as Task['status'], completed_at: null })
          : setMyWorkStatus(row.entry, { id: Number(l.id), text: l.text }),
      );
    const pickDay = (day: string) => {
      const next = dueFromDay(day);
      change(row, { due: next }, () =>
        row.kind === 'task'
          ? save_task({ ...row.task, due_at: next })
          : next === null
            ? Promise.resolve()
            : setMyWorkDue(row.entry, next),
      );
    };
    const canDate = row.kind === 'task' || row.entry.dueColumn !== null;
    return (
      <li
        key={row.key}
        className={busy ? 'ui-card work-row busy' : 'ui-card work-row'}
        aria-busy={busy}
      >
        <button type="button" className="work-title" onClick={() => openRow(row)}>
          {row.title}
        </button>
        {row.kind === 'task' ? (
          <span className="ui-pill" title="A task from the Tasks screen">
            Task
          </span>
        ) : (
          <span className="ui-pill" title="An item on a project board">
            Project item
          </span>
        )}
        <button
          type="button"
          className="work-project"
          disabled={!boardId}
          onClick={() => boardId && void openProject(boardId).catch(() => {})}
        >
          {project === '—' ? null : (
            <span
              className="bulletin-initials"
              style={{ background: board?.color || 'var(--surface-2)' }}
            >
              {project.charAt(0).toUpperCase()}
            </span>
          )}
          {project}
        </button>
        <StatusChip current={current} labels={labels} busy={busy} onPick={pickStatus} />
        {canDate ? (
          <input
            type="date"
            className="ui-field work-due"
            title="Change the due date"
            value={isoDay(due)}
            disabled={busy}
            onChange={(e) => pickDay(e.target.value)}
          />
        ) : (
          <span className="ui-dim" title="This project has no Date or Timeline column">
            —
          </span>
        )}
      </li>
    );
  };

  return (
    <section className="ui-page bulletin-page" data-view-module="BulletinViews">
      <div className="ui-head">
        <div>
          <h2>My work</h2>
          <p className="ui-dim">
            Everything assigned to you, across every project you can see. Change a status or due
            date right here.
          </p>
        </div>
      </div>
      {error ? (
        <p className="ui-note ui-note-error" role="alert">
          {error + ' '}
          <button type="button" className="btn" onClick={() => setError('')}>
            Dismiss
          </button>
        </p>
      ) : null}
      {WORK_GROUPS.map((g) => {
        const list = rows.filter((r) => {
          const p = pending[r.key];
          const due = p && 'due' in p ? (p.due ?? null) : r.due;
          return groupOf(due, now) === g.key;
        });
        return <WorkGroup key={g.key} group={g} list={list} line={line} />;
      })}
    </section>
  );
}
