// The board view: the open board's items as cards in lanes of a status, priority or dropdown
// column; dragging a card to another lane writes that lane's value.
import { useState, type DragEvent } from 'react';
import { useBoard } from '../../board/board';
import { displayValue } from '../../board/cells';
import type { Column, Id, Item } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import {
  alreadyInLane,
  cardDate,
  followedColumn,
  labelOfValue,
  laneColumns,
  isStuckLike,
  statusLanes,
  valueLanes,
  wipText,
  type Lane,
} from './logic';
import { AddField } from '../common/AddField';
import { READ_ONLY_TITLE, useBoardReadOnly } from '../common/readOnly';
import { PersonChip } from './PersonChip';
import './kanban.css';
import { Icon } from '../../ui/Icon';

const st = () => useBoard.getState();
const say = (t: string) => st().say(t);
const cellOf = (itemId: Id, columnId: Id) => st().cell(itemId, columnId);

function firstShown(columns: Column[], types: string[]): Column | undefined {
  return columns
    .filter((c) => c.hidden === 0 && types.includes(c.type))
    .sort((a, b) => a.pos - b.pos)[0];
}

function Card(props: {
  item: Item;
  edge: string;
  stuck: boolean;
  people?: Column;
  date?: Column;
  progress?: Column;
  /** A card of a board the user may only read is opened, never dragged. */
  readOnly: boolean;
  onDragStart: () => void;
  onDragEnd: () => void;
}) {
  const { item } = props;
  const bundle = useBoard((s) => s.bundle);
  const persons = bundle?.people ?? [];
  const pv = props.people ? (cellOf(item.id, props.people.id) as { ids?: unknown } | null) : null;
  const ids = Array.isArray(pv?.ids) ? (pv.ids as unknown[]).slice(0, 3) : [];
  let dateText: string | null = null;
  if (props.date) {
    const v = cellOf(item.id, props.date.id);
    dateText = cardDate(props.date, v) || displayValue(v, props.date, persons) || '—';
  }
  const pct = props.progress
    ? Number((cellOf(item.id, props.progress.id) as { percent?: unknown } | null)?.percent ?? 0) ||
      0
    : 0;
  return (
    <div
      className="kb-card"
      data-item-id={item.id}
      draggable={!props.readOnly}
      style={{ borderLeftColor: props.edge }}
      onDragStart={(e) => {
        if (props.readOnly) return;
        e.dataTransfer.setData('text/plain', item.id);
        e.dataTransfer.effectAllowed = 'move';
        props.onDragStart();
      }}
      onDragEnd={props.onDragEnd}
      onClick={() => st().setOpenItem(item.id)}
    >
      <div className="kb-card-name">{item.name}</div>
      {props.stuck ? <span className="kb-stuck">Stuck</span> : null}
      <div className="kb-card-meta">
        {ids.length > 0 ? (
          <span className="kb-people">
            {ids.map((id) => {
              const p = persons.find((x) => x.id === id);
              return p ? <PersonChip key={String(id)} person={p} /> : null;
            })}
          </span>
        ) : null}
        {dateText !== null ? <span className="kb-date">{dateText}</span> : null}
      </div>
      {props.progress ? (
        <div className="kb-progress" aria-label={`${pct}%`}>
          <span style={{ width: `${Math.max(0, Math.min(100, pct))}%` }} />
        </div>
      ) : null}
    </div>
  );
}

export function KanbanView() {
  const bundle = useBoard((s) => s.bundle);
  // Redraw on view, search and formula changes; the rows are read through the store.
  useBoard((s) => s.views);
  useBoard((s) => s.activeViewId);
  useBoard((s) => s.query);
  useBoard((s) => s.formulas);
  const [dragId, setDragId] = useState<Id | null>(null);
  const [overLane, setOverLane] = useState<string | null>(null);
  const readOnly = useBoardReadOnly();

  if (!bundle) return null;
  const lanesCols = laneColumns(bundle.columns);
  const col = followedColumn(lanesCols, st().config().stackBy);
  if (!col) {
    return (
      <div className="empty-state kb-empty">
        <div className="empty-state-icon">
          <Icon name="kanban" size={40} />
        </div>
        <h2>Kanban needs a status column</h2>
        <p>Add a Status, Priority or Dropdown column to the board and it will appear here.</p>
      </div>
    );
  }

  const items: Item[] = [];
  for (const g of bundle.groups) items.push(...st().rowsFor(g.id));
  const statusMode = col.type === 'status';
  const lanes = statusMode ? statusLanes(col, items, cellOf) : valueLanes(col, items, cellOf);
  const groupColour = new Map(bundle.groups.map((g) => [g.id, g.color]));
  const peopleCol = firstShown(bundle.columns, ['people']);
  const dateCol = firstShown(bundle.columns, ['date', 'timeline']);
  const progressCol = firstShown(bundle.columns, ['progress']);

  const endDrag = () => {
    setDragId(null);
    setOverLane(null);
  };

  const drop = (lane: Lane) => (e: DragEvent) => {
    e.preventDefault();
    const id = dragId;
    endDrag();
    if (!id) return;
    const current = cellOf(id, col.id);
    if (alreadyInLane(col, lane, current)) return;
    if (lane.value === null) {
      if (statusMode) {
        say(
          'No status label belongs in this lane yet — right-click the Status column → Edit labels to add one',
        );
      }
      return;
    }
    let title = lane.title;
    if (statusMode) title = labelOfValue(col, lane.value)?.text ?? lane.title;
    void st().setCell(id, col.id, lane.value);
    say(`Moved to “${title}”`);
  };

  const addCard = async (lane: Lane, name: string) => {
    const boardId = st().boardId;
    const group = bundle.groups.slice().sort((a, b) => a.pos - b.pos)[0];
    if (!boardId || !group) return;
    try {
      const id = (await api.createItem(boardId, group.id, name, null)) as Id;
      await st().refresh();
      await st().setCell(id, col.id, lane.value);
      st().setOpenItem(id);
    } catch (e) {
      say(errorText(e));
    }
  };

  return (
    <section className="kb" data-view-module="KanbanView">
      <div className="kb-chooser">
        <span className="kb-chooser-label">Lanes follow</span>
        {/* The lanes are the board's saved view, which only its editors change. */}
        {readOnly ? (
          <span className="kb-chip on">{col.title}</span>
        ) : (
          lanesCols.map((c) => (
            <button
              type="button"
              key={c.id}
              className={c.id === col.id ? 'kb-chip on' : 'kb-chip'}
              aria-pressed={c.id === col.id}
              onClick={() => void st().patchConfig({ stackBy: c.id })}
            >
              {c.title}
            </button>
          ))
        )}
        {!readOnly && !statusMode && lanesCols.length < 2 ? (
          <span className="kb-hint">
            Add a Status, Priority or Dropdown column in Table view to show lanes by it
          </span>
        ) : null}
      </div>
      <div className={statusMode ? 'kb-lanes' : 'kb-lanes kb-lanes-even'}>
        {lanes.map((lane) => {
          const over = lane.wip !== null && lane.cards.length > lane.wip;
          const cls =
            'kb-lane' + (over ? ' over-limit' : '') + (overLane === lane.key ? ' drop-over' : '');
          return (
            <div
              key={lane.key}
              className={cls}
              data-lane={lane.key}
              onDragOver={(e) => {
                if (!dragId || (!statusMode && lane.value === null)) return;
                e.preventDefault();
                if (overLane !== lane.key) setOverLane(lane.key);
              }}
              onDragLeave={(e) => {
                if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOverLane(null);
              }}
              onDrop={drop(lane)}
            >
              <div className="kb-lane-head">
                <span className="kb-dot" style={{ background: lane.color }} />
                <span className="kb-lane-title">{lane.title}</span>
                <span className="kb-count">{lane.cards.length}</span>
                {lane.wip !== null ? (
                  <span className="kb-wip">{wipText(lane.cards.length, lane.wip)}</span>
                ) : null}
              </div>
              <div className="kb-cards">
                {lane.cards.map((item) => {
                  const label = statusMode ? labelOfValue(col, cellOf(item.id, col.id)) : null;
                  return (
                    <Card
                      key={item.id}
                      item={item}
                      edge={(item.group_id && groupColour.get(item.group_id)) || lane.color}
                      stuck={!!label && isStuckLike(label.text)}
                      people={peopleCol}
                      date={dateCol}
                      progress={progressCol}
                      readOnly={readOnly}
                      onDragStart={() => setDragId(item.id)}
                      onDragEnd={endDrag}
                    />
                  );
                })}
              </div>
              {lane.value === null || readOnly ? null : (
                <AddField
                  className="kb-add"
                  icon={<Icon name="plus" />}
                  label=" Add card"
                  fieldLabel="New card name"
                  onAdd={(name) => addCard(lane, name)}
                />
              )}
            </div>
          );
        })}
      </div>
      <p className="kb-footer">
        {readOnly
          ? READ_ONLY_TITLE + '.'
          : statusMode
            ? 'Drag cards between lanes. The In progress lane turns amber when it goes over its WIP limit.'
            : `Drag cards between lanes to change their ${col.title.toLowerCase()}.`}
      </p>
    </section>
  );
}
