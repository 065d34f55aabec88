// The board's Gantt chart: items with dates in the timeline column as bars over a day grid, with
// their links, the user's critical-path and milestone marks, the last schedule's slack and a
// button that reschedules with write-back.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useBoard } from '../../board/board';
import type { Column, Id } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import { labelOf, normaliseLabels, settingsOf } from '../../registry/cellLogic';
import { confirm } from '../../ui/Dialog';
import { Glyph, Icon, IconLabel } from '../../ui/Icon';
import {
  computedCritical,
  isNotStarted,
  otherDay,
  planAutoSchedule,
  planQuestion,
  shownFinish,
  type PlannedMove,
} from './autoPlan';
import { Chart, type RowExtras } from './Chart';
import {
  ZOOMS,
  chartRange,
  finishText,
  firstNames,
  initialsOf,
  progressOf,
  selectRows,
  timelineValue,
  type Row,
  type Zoom,
} from './geometry';
import './timeline.css';

const st = () => useBoard.getState();

function firstOfType(columns: Column[], type: string): Column | undefined {
  return columns.find((c) => c.type === type);
}

// Writes each moved cell's recorded value back, then reloads once.
async function writeMoves(boardId: Id, columnId: Id, moves: readonly PlannedMove[], back: boolean) {
  for (const m of moves) await api.setCell(m.id, columnId, back ? m.before : m.after, boardId);
  await st().refresh();
  await st().recalc();
}

function startOfToday(): number {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

function Empty({ text, children }: { text: string; children?: React.ReactNode }) {
  return (
    <div className="empty-state tl-empty">
      <div className="empty-state-icon">
        <Glyph of="📊" size={40} />
      </div>
      <h2>{text}</h2>
      {children}
    </div>
  );
}

function useWidth(ready: boolean): [React.RefObject<HTMLDivElement | null>, number] {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    return () => ro.disconnect();
  }, [ready]);
  return [ref, width];
}

export function TimelineView() {
  const bundle = useBoard((s) => s.bundle);
  const schedule = useBoard((s) => s.schedule);
  const cellIndex = useBoard((s) => s.cellIndex);
  const formulas = useBoard((s) => s.formulas);
  const query = useBoard((s) => s.query);
  const views = useBoard((s) => s.views);
  const activeViewId = useBoard((s) => s.activeViewId);
  const [zoom, setZoom] = useState<Zoom>('week');
  const [critOnly, setCritOnly] = useState(false);
  const [busy, setBusy] = useState(false);
  const [boxRef, width] = useWidth(bundle !== null);
  const [viewHeight, setViewHeight] = useState(() =>
    typeof window === 'undefined' ? 600 : Math.max(200, window.innerHeight - 300),
  );
  useEffect(() => {
    const on = () => setViewHeight(Math.max(200, window.innerHeight - 300));
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);

  // Columns: the first of each type among the shown columns, by position.
  const cols = useMemo(() => {
    void views;
    void activeViewId;
    const shown = bundle ? st().visibleColumns() : [];
    return {
      timeline: firstOfType(shown, 'timeline'),
      progress: firstOfType(shown, 'progress'),
      people: firstOfType(shown, 'people') ?? firstOfType(shown, 'person'),
    };
  }, [bundle, views, activeViewId]);
  const tlId = cols.timeline?.id;

  // Marks over every live item, filtered or not.
  const critical = useMemo(() => {
    void cellIndex;
    void formulas;
    const set = new Set<Id>();
    if (!bundle || !tlId) return set;
    for (const it of bundle.items) {
      if (it.deleted_at) continue;
      const tl = timelineValue(st().cell(it.id, tlId));
      if (tl?.critical) set.add(it.id);
    }
    return set;
  }, [bundle, tlId, cellIndex, formulas]);

  const rows = useMemo<Row[]>(() => {
    void cellIndex;
    void formulas;
    void query;
    void views;
    void activeViewId;
    if (!bundle || !tlId) return [];
    return selectRows(st().filteredItems(), (id) => st().cell(id, tlId), critOnly);
  }, [bundle, tlId, cellIndex, formulas, query, views, activeViewId, critOnly]);

  const range = useMemo(() => chartRange(rows, zoom, width), [rows, zoom, width]);

  const computed = useMemo(() => computedCritical(schedule), [schedule]);

  const slack = useMemo(() => {
    const m = new Map<Id, number>();
    const tasks = (schedule as { tasks?: unknown } | null)?.tasks;
    if (Array.isArray(tasks)) {
      for (const t of tasks as { id?: unknown; slack_days?: unknown }[]) {
        if (typeof t.id === 'string' && typeof t.slack_days === 'number') {
          m.set(t.id, t.slack_days);
        }
      }
    }
    return m;
  }, [schedule]);

  const extras = useCallback(
    (itemId: Id): RowExtras => {
      void cellIndex;
      void formulas;
      const people = bundle?.people ?? [];
      const pv = cols.people ? st().cell(itemId, cols.people.id) : null;
      return {
        firstNames: cols.people ? firstNames(pv, people) : '',
        initials: cols.people ? initialsOf(pv, people) : '',
        progress: cols.progress ? progressOf(st().cell(itemId, cols.progress.id)) : null,
      };
    },
    [bundle, cols, cellIndex, formulas],
  );

  const onMove = useCallback(
    (row: Row, from: number, to: number) => {
      if (!tlId) return;
      void st().setCell(row.item.id, tlId, { ...row.tl.raw, from, to });
    },
    [tlId],
  );

  const onMark = useCallback(
    async (row: Row, milestone: boolean) => {
      if (!tlId) return;
      const key = milestone ? 'milestone' : 'critical';
      const was = milestone ? row.tl.milestone : row.tl.critical;
      await st().setCell(row.item.id, tlId, { ...row.tl.raw, [key]: !was });
      if (milestone) st().say(was ? 'Removed from key milestones' : 'Marked as key milestone');
      else st().say(was ? 'Removed from critical path' : 'Marked as critical path');
    },
    [tlId],
  );

  const autoSchedule = async () => {
    const s = st();
    if (!s.boardId || !s.bundle || !tlId || busy) return;
    const boardId = s.boardId;
    setBusy(true);
    try {
      // Asked first: the user sees what moves before any date is rewritten.
      const preview = await api.computeSchedule(boardId, tlId, false);
      const bundle = st().bundle;
      if (!bundle) return;
      const status = bundle.columns.find((c) => c.type === 'status');
      const labels = status ? normaliseLabels(settingsOf(status)) : [];
      const progressCol = bundle.columns.find((c) => c.type === 'progress');
      const plan = planAutoSchedule({
        schedule: preview,
        items: bundle.items,
        deps: bundle.deps,
        timeline: (id) => st().cellIndex.get(id, tlId) ?? null,
        notStarted: (id) =>
          isNotStarted(
            status ? (labelOf(labels, st().cell(id, status.id))?.text ?? '') : '',
            progressCol ? progressOf(st().cell(id, progressCol.id)) : null,
          ),
        today: startOfToday(),
      });
      const question = planQuestion(plan);
      if (!question) {
        st().say('Already up to date - no dates changed');
        return;
      }
      // The dialog holds the page while it asks; the button only says it is busy while writing.
      setBusy(false);
      const ok = await confirm(question.title, {
        body: question.body,
        confirmText: 'Reschedule',
      });
      if (!ok) return;
      setBusy(true);
      await api.computeSchedule(boardId, tlId, true);
      await st().refresh();
      await st().recalc();
      // The values written are read back, so that redo puts back exactly what was there.
      const moves = plan.moves.map((m) => {
        const now = st().cellIndex.get(m.id, tlId);
        return now && typeof now === 'object' && !Array.isArray(now)
          ? { ...m, after: now as Record<string, unknown> }
          : m;
      });
      st().pushUndo({
        label: 'auto-schedule',
        undo: () => writeMoves(boardId, tlId, moves, true),
        redo: () => writeMoves(boardId, tlId, moves, false),
      });
      st().say('Schedule recalculated');
    } catch (e) {
      st().say(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  if (!bundle) return null;

  const cycles = Array.isArray(schedule?.cycles) ? schedule.cycles.length : 0;
  const shown = shownFinish(rows);
  const earliest = schedule?.['project_finish'];
  const toolbar = (
    <div className="ui-toolbar">
      <h2 className="tl-title">Timeline</h2>
      <div className="ui-seg" role="group" aria-label="Zoom">
        {ZOOMS.map((z) => (
          <button
            key={z}
            type="button"
            className={z === zoom ? 'ui-seg-btn on' : 'ui-seg-btn'}
            aria-pressed={z === zoom}
            onClick={() => setZoom(z)}
          >
            {z.charAt(0).toUpperCase() + z.slice(1)}
          </button>
        ))}
      </div>
      <button
        type="button"
        className={critOnly ? 'btn tl-crit-toggle on' : 'btn tl-crit-toggle'}
        aria-pressed={critOnly}
        title="Show only items you have marked as critical path (right-click a bar to mark)"
        onClick={() => setCritOnly((v) => !v)}
      >
        {critOnly ? (
          <>
            <Icon name="star" size={13} filled /> Critical path
          </>
        ) : (
          'Critical path'
        )}
        {critical.size > 0 ? ` (${critical.size})` : ''}
      </button>
      {schedule ? (
        <span className="tl-finish" title="The latest end among the bars shown">
          {'Finish '}
          <b>{finishText(shown)}</b>
          {shown !== null && typeof earliest === 'number' && otherDay(earliest, shown) ? (
            <span className="tl-earliest" title="The earliest finish the links allow">
              {` · earliest ${finishText(earliest)}`}
            </span>
          ) : null}
        </span>
      ) : null}
      {schedule && cycles > 0 ? (
        <span className="tl-cycles">
          <IconLabel text={`⚠ ${cycles} circular dependency`} />
        </span>
      ) : null}
      <span className="tl-spacer" />
      {cols.timeline ? (
        <button
          type="button"
          className="btn btn-primary tl-auto"
          disabled={busy}
          onClick={() => void autoSchedule()}
        >
          <IconLabel text={busy ? '⚡ Scheduling…' : '⚡ Auto-schedule'} />
        </button>
      ) : null}
    </div>
  );

  let body: React.ReactNode;
  if (!cols.timeline) {
    body = <Empty text="Add a Timeline column to use the Gantt view." />;
  } else if (rows.length === 0 && critOnly) {
    body = (
      <Empty text="No items are marked as critical path.">
        <p className="tl-hint">
          Right-click an item&apos;s timeline bar (or its Timeline cell in the table) to mark it.
          Nothing is marked automatically.
        </p>
        <button type="button" className="btn" onClick={() => setCritOnly(false)}>
          Show all items
        </button>
      </Empty>
    );
  } else if (rows.length === 0) {
    body = <Empty text="Set dates on an item to see it here." />;
  } else {
    body = (
      <>
        <Chart
          rows={rows}
          range={range}
          zoom={zoom}
          deps={bundle.deps}
          groups={bundle.groups}
          critical={critical}
          computed={computed}
          slack={slack}
          extras={extras}
          viewHeight={viewHeight}
          viewWidth={width}
          onMove={onMove}
          onMark={(row, ms) => void onMark(row, ms)}
        />
        <div className="tl-legend">
          <span>
            <i className="tl-key group" />
            Bar colour = group
          </span>
          <span>
            <i className="tl-key crit" />
            Critical path
          </span>
          <span>
            <i className="tl-key computed" />
            Computed critical path
          </span>
          <span>
            <i className="tl-key slack" />
            Slack / float
          </span>
          <span>
            <i className="tl-key diamond" />
            Milestone
          </span>
          <span>
            <i className="tl-key progress" />% complete
          </span>
          <span className="tl-spacer" />
          <span className="tl-legend-hint">Drag a bar to move · drag its right edge to resize</span>
        </div>
      </>
    );
  }

  return (
    <section className="tl-view" ref={boxRef} data-view-module="TimelineView">
      {toolbar}
      {body}
    </section>
  );
}
