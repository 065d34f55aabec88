// The workload view: each person's load against their weekly capacity, editing people, and the
// two scheduling checks (double booking, over-allocated weeks).
import { useEffect, useMemo, useState } from 'react';
import { useBoard } from '../../board/board';
import type { BoardBundle, Person } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import { PersonDialog, SWATCHES, type PersonDraft } from './PersonDialog';
import {
  avatarText,
  barColour,
  dayShort,
  doneReader,
  doubleBookings,
  overAllocation,
  personCards,
  safeImage,
  weekOf,
  workloadTasks,
  type Card,
} from './load';
import { personLook } from '../../ui/Avatar';
import './workload.css';

const st = () => useBoard.getState();
// A card lists this many of its items; the rest are counted.
const TAGS_SHOWN = 12;
const say = (t: string) => st().say(t);

interface RosterEntry {
  id: string;
  user_id?: string | null;
  name?: string;
  email?: string;
  capacity_hours?: number;
}

type Shown = Person & {
  rosterId?: string;
  other?: boolean;
  role?: string;
  title?: string;
  job_title?: string;
};

/** The colour a roster entry without a user gets, picked from its name. */
export function rosterColour(name: string): string {
  let h = 7;
  for (const ch of name) h = (Math.imul(h, 31) + ch.charCodeAt(0)) >>> 0;
  return SWATCHES[h % 10];
}

function shownPeople(
  bundle: BoardBundle,
  roster: RosterEntry[] | null,
  assigned: Set<string>,
): Shown[] {
  if (!roster) return bundle.people;
  const out: Shown[] = [];
  for (const e of roster) {
    if (e.user_id) {
      const p = bundle.people.find((x) => x.id === e.user_id);
      if (p && !out.some((x) => x.id === p.id)) out.push({ ...p, rosterId: e.id });
    } else {
      const name = e.name ?? '';
      out.push({
        id: `roster:${e.id}`,
        name,
        email: e.email ?? '',
        avatar: '',
        color: rosterColour(name),
        tz: 'Other',
        capacity_hours: e.capacity_hours || 40,
        rosterId: e.id,
        other: true,
      });
    }
  }
  for (const p of bundle.people)
    if (assigned.has(p.id) && !out.some((x) => x.id === p.id)) out.push(p);
  return out;
}

function Avatar({ p }: { p: Person }) {
  const img = safeImage(p.avatar);
  return img ? (
    <img className="wl-avatar" src={img} alt="" />
  ) : (
    <span className="wl-avatar" style={personLook(p.name, p.id, p.color)}>
      {avatarText(p)}
    </span>
  );
}

function PersonCard(props: { card: Card; onEdit: () => void; onRemove?: () => void }) {
  const { card } = props;
  const p = card.person as Shown;
  const role = p.role || p.title || p.job_title;
  const pct = Math.round(card.pct);
  return (
    <div className="wl-card ui-card ui-card-pad" data-person-id={p.id}>
      <div className="wl-card-head">
        <Avatar p={p} />
        <div className="wl-who">
          <b>{p.name}</b>
          {role ? <div className="ui-dim">{role}</div> : null}
          <span className="wl-tag">{p.other ? 'Other' : 'Company contact'}</span>
        </div>
        <div className="wl-card-tools">
          <button
            type="button"
            className="wl-tool"
            title="Edit name, hours, time zone and colour"
            onClick={props.onEdit}
          >
            ✎ Edit
          </button>
          {props.onRemove ? (
            <button
              type="button"
              className="wl-tool"
              title="Remove from this project"
              aria-label="Remove from this project"
              onClick={props.onRemove}
            >
              ✕
            </button>
          ) : null}
        </div>
      </div>
      <div className="wl-load">
        <span>
          {card.hours.toFixed(1)} h of {card.capacity} h this week
        </span>
        <b className={card.pct > 100 ? 'wl-pct over' : 'wl-pct'}>{pct}%</b>
      </div>
      <div className="wl-bar">
        <span style={{ width: `${Math.min(100, card.pct)}%`, background: barColour(card.pct) }} />
      </div>
      <div className="wl-items">
        {card.items.length === 0 ? (
          <span className="ui-dim">No open items</span>
        ) : (
          card.items.slice(0, TAGS_SHOWN).map((it) => (
            <button
              type="button"
              key={it.id}
              className="wl-item"
              onClick={() => st().setOpenItem(it.id)}
            >
              {it.name}
            </button>
          ))
        )}
        {card.items.length > TAGS_SHOWN ? (
          <span className="ui-dim">+{card.items.length - TAGS_SHOWN} more</span>
        ) : null}
      </div>
    </div>
  );
}

export function WorkloadView() {
  const bundle = useBoard((s) => s.bundle);
  return bundle ? <Workload key={bundle.board.id} bundle={bundle} /> : null;
}

function Workload({ bundle }: { bundle: BoardBundle }) {
  const boardId = bundle.board.id;
  const [roster, setRoster] = useState<RosterEntry[] | null>(null);
  const [rosterTick, setRosterTick] = useState(0);
  const [adding, setAdding] = useState(false);
  const [editing, setEditing] = useState<Person | null | undefined>(undefined);

  useEffect(() => {
    let live = true;
    api.rosterList(boardId).then(
      (v) => {
        if (live) setRoster(Array.isArray(v) ? (v as RosterEntry[]) : null);
      },
      // No roster here (local mode): the bundle's people are the list.
      () => {
        if (live) setRoster(null);
      },
    );
    return () => {
      live = false;
    };
  }, [boardId, rosterTick]);

  const columns = useMemo(() => [...bundle.columns].sort((a, b) => a.pos - b.pos), [bundle]);
  const live = useMemo(() => bundle.items.filter((it) => !it.deleted_at), [bundle]);
  // Read through the cell index so that a changed cell gives new figures.
  const cellIndex = useBoard((s) => s.cellIndex);
  const tasks = useMemo(
    () => workloadTasks(live, columns, (i, c) => cellIndex.get(i, c) ?? null),
    [live, columns, cellIndex],
  );
  const assigned = useMemo(() => new Set(tasks.flatMap((t) => t.assignees)), [tasks]);
  const people = useMemo(() => shownPeople(bundle, roster, assigned), [bundle, roster, assigned]);
  // The week shown is the one the view opened in.
  const [monday] = useState(() => weekOf(Date.now()));
  const cards = useMemo(() => {
    const read = (i: string, c: string) => cellIndex.get(i, c) ?? null;
    return personCards(people, live, columns, read, { monday, done: doneReader(columns, read) });
  }, [people, live, columns, cellIndex, monday]);
  const hasPeople = columns.some((c) => c.type === 'people');
  const hasTimeline = columns.some((c) => c.type === 'timeline');
  const overlaps = useMemo(
    () =>
      doubleBookings(
        people.map((p) => p.id),
        tasks,
      ),
    [people, tasks],
  );
  const over = useMemo(() => overAllocation(tasks, people), [tasks, people]);
  const nameOf = (id: string) => people.find((p) => p.id === id)?.name ?? id;
  const taskName = (id: string) => tasks.find((t) => t.id === id)?.name ?? id;

  const save = async (d: PersonDraft) => {
    try {
      await api.upsertPerson({
        boardId,
        id: d.id,
        name: d.name,
        email: d.email,
        color: d.color,
        tz: d.tz,
        capacityHours: d.capacityHours,
      });
      setEditing(undefined);
      say(d.id ? 'Person updated' : 'Person added');
      await st().refresh();
    } catch (e) {
      say(errorText(e));
    }
  };

  const remove = async (p: Shown) => {
    if (!p.rosterId) return;
    try {
      await api.rosterRemove(p.rosterId);
      const n = live.filter((it) =>
        tasks.some((t) => t.id === it.id && t.assignees.includes(p.id)),
      ).length;
      say(n > 0 ? `Removed — still shown while assigned ${n} item(s)` : 'Removed from project');
      setRosterTick((t) => t + 1);
    } catch (e) {
      say(errorText(e));
    }
  };

  const onRoster = new Set((roster ?? []).map((e) => e.user_id).filter(Boolean));
  const addable = bundle.people.filter((p) => !onRoster.has(p.id));
  const overlapPeople = overlaps.people;
  const missing = `${!hasPeople ? ' Missing: People.' : ''}${!hasTimeline ? ' Missing: Timeline.' : ''}${hasPeople && hasTimeline && tasks.length === 0 ? ' No assigned items with dates yet.' : ''}`;

  return (
    <section className="wl ui-page" data-view-module="WorkloadView">
      <header className="wl-head ui-head">
        <div>
          <h2>Workload</h2>
          <p className="ui-dim">
            Only people added to this project are shown, plus anyone assigned items in it.
          </p>
        </div>
        <button type="button" className="btn btn-primary" onClick={() => setAdding(!adding)}>
          Add person
        </button>
      </header>

      {adding ? (
        <div
          className="wl-panel ui-card ui-card-pad"
          role="region"
          aria-label="Add someone to this project"
        >
          <h3>Add someone to this project</h3>
          <p className="ui-dim">
            Only people with an account appear here, so everyone you add can sign in and see their
            own work.
          </p>
          <div className="wl-add-list">
            {addable.length === 0 ? (
              <span className="ui-dim">
                Everyone in your company is already on this project. New colleagues appear here once
                they sign up.
              </span>
            ) : (
              addable.map((p) => (
                <button
                  type="button"
                  key={p.id}
                  className="wl-item"
                  onClick={async () => {
                    try {
                      await api.rosterAdd(boardId, { userId: p.id });
                      say(`${p.name} added to this project`);
                      setRosterTick((t) => t + 1);
                    } catch (e) {
                      say(errorText(e));
                    }
                  }}
                >
                  {p.name}
                </button>
              ))
            )}
          </div>
          <div className="dlg-actions">
            <button type="button" className="btn" onClick={() => setEditing(null)}>
              New person
            </button>
            <button type="button" className="btn btn-primary" onClick={() => setAdding(false)}>
              Done
            </button>
          </div>
        </div>
      ) : null}

      <div className="wl-cards">
        {cards.length === 0 ? <p className="ui-dim">No people yet.</p> : null}
        {cards.map((c) => (
          <PersonCard
            key={c.person.id}
            card={c}
            onEdit={() => setEditing(c.person)}
            onRemove={
              (c.person as Shown).rosterId ? () => void remove(c.person as Shown) : undefined
            }
          />
        ))}
      </div>

      <h3 className="wl-section">Scheduling checks</h3>
      {hasPeople && hasTimeline ? (
        <div className="wl-check ui-card ui-card-pad" data-check="double">
          <div className="wl-check-head">
            <h4>Double booking</h4>
            <span className="wl-chip">
              {overlaps.total === 0
                ? 'No one double booked'
                : `${overlaps.total} overlap(s) · ${overlapPeople} ${overlapPeople === 1 ? 'person' : 'people'}`}
            </span>
          </div>
          {overlaps.total === 0 ? (
            <p className="ui-dim">Every assignee is on one job at a time across the dates set.</p>
          ) : (
            <ul className="wl-list">
              {overlaps.top.map((o, i) => (
                <li key={i}>
                  <b>{nameOf(o.personId)}</b> {o.a.name} <span className="ui-dim">overlaps</span>{' '}
                  {o.b.name}{' '}
                  <span className="ui-dim">
                    {dayShort(o.from)} → {dayShort(o.to)}
                  </span>{' '}
                  <b>{o.days}d</b>
                </li>
              ))}
              {overlaps.total > 8 ? (
                <li className="ui-dim">+{overlaps.total - 8} more overlap(s)</li>
              ) : null}
            </ul>
          )}
        </div>
      ) : null}

      <div className="wl-check ui-card ui-card-pad" data-check="over">
        <div className="wl-check-head">
          <h4>Over-allocation</h4>
          {missing === '' ? (
            <span className={over.weeks.length ? 'wl-chip warn' : 'wl-chip'}>
              {over.weeks.length
                ? `${over.weeks.length} over-allocated week(s)`
                : 'Everyone inside their weekly hours'}
            </span>
          ) : null}
        </div>
        {missing !== '' ? (
          <p className="ui-dim">Needs a People column and a Timeline column with dates.{missing}</p>
        ) : (
          <>
            <div className="wl-stats">
              <span>
                Peak load <b>{over.peak.toFixed(2)} h/day</b>
              </span>
              <span>
                Tasks considered <b>{tasks.length}</b>
              </span>
              <span>
                Over-allocated weeks <b>{over.weeks.length}</b>
              </span>
            </div>
            {over.weeks.length === 0 ? (
              <p className="ui-dim">
                No one is booked beyond their weekly hours. Overlapping dates are still listed under
                Double booking above.
              </p>
            ) : (
              <div className="wl-weeks">
                {over.weeks.slice(0, 8).map((w, i) => (
                  <div key={i} className="wl-week" data-person-id={w.personId}>
                    <span className="ui-dim">
                      {dayShort(w.weekStart)} → {dayShort(w.weekEnd)}
                    </span>
                    <b>{w.personName}</b>
                    <span className="wl-week-bar">
                      <span style={{ width: `${Math.min(100, (w.hours / w.capacity) * 50)}%` }} />
                    </span>
                    <span className="wl-week-figures">
                      {w.hours}h / {w.capacity}h <b className="wl-over">+{w.overBy}h</b>
                    </span>
                    <span className="ui-dim">
                      {w.taskIds.slice(0, 3).map(taskName).join(', ')}
                      {w.taskIds.length > 3 ? ` +${w.taskIds.length - 3} more` : ''}
                    </span>
                  </div>
                ))}
                {over.weeks.length > 8 ? (
                  <div className="ui-dim">+{over.weeks.length - 8} more over-allocated weeks</div>
                ) : null}
              </div>
            )}
          </>
        )}
      </div>

      {editing !== undefined ? (
        <PersonDialog
          person={editing}
          onSave={(d) => void save(d)}
          onCancel={() => setEditing(undefined)}
        />
      ) : null}
    </section>
  );
}
