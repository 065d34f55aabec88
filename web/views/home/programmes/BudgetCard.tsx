// The programme budget card: spend against budget per programme, from the projects' cost
// roll-ups and number columns, with the programme's and the projects' budgets edited in place.
import { Glyph, IconLabel } from '../../../ui/Icon';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useBoard } from '../../../board/board';
import type { Id } from '../../../board/types';
import { api, errorText } from '../../../ipc/ipc';
import {
  programmeBudget,
  readRollup,
  rollupIds,
  type ProgrammeBudget,
  type Rollup,
} from './budget';
import {
  fullMoney,
  parseAmount,
  projectsOf,
  type Money,
  type Programme,
  type ProjectFacts,
} from './figures';
import { readLocalMoney, writeLocalMoney } from './storage';
import { saveRecord, useProgrammes } from './store';

// Roll-ups by board, shared by every budget card until a project budget is saved.
const rollups = new Map<Id, Rollup>();
// Programme figures saved on a card, kept while the page lives.
const saved = new Map<Id, Money>();

const say = (t: string) => useBoard.getState().say(t);

async function fetchRollups(ids: readonly Id[]): Promise<boolean> {
  const missing = ids.filter((id) => !rollups.has(id));
  if (missing.length === 0) return false;
  await Promise.all(
    missing.map(async (id) => {
      try {
        const r = readRollup(await api.costRollup(id));
        if (r) rollups.set(id, r);
      } catch {
        // a failed roll-up is left out
      }
    }),
  );
  return true;
}

function useRollups(ids: readonly Id[]): number {
  const [tick, setTick] = useState(0);
  const key = ids.join(',');
  useEffect(() => {
    let live = true;
    void fetchRollups(key ? key.split(',') : []).then((changed) => {
      if (live && changed) setTick((t) => t + 1);
    });
    return () => {
      live = false;
    };
  }, [key, tick]);
  return tick;
}

function Amount(props: {
  value: number;
  currency: string;
  placeholder: 'Budget' | 'Spent';
  emptyText: string;
  hint: string;
  onSave: (n: number) => void;
}) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  // Enter, Escape and leaving the box each end the edit once.
  const ended = useRef(false);
  if (!editing) {
    return (
      <button
        type="button"
        className="pg-amount"
        title={props.hint}
        onClick={() => {
          setText(props.value > 0 ? String(props.value) : '');
          ended.current = false;
          setEditing(true);
        }}
      >
        {props.value > 0 ? (
          fullMoney(props.value, props.currency)
        ) : (
          <IconLabel text={props.emptyText} />
        )}
      </button>
    );
  }
  const end = (save: boolean) => {
    if (ended.current) return;
    ended.current = true;
    setEditing(false);
    if (save) props.onSave(parseAmount(text));
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') end(true);
    else if (e.key === 'Escape') end(false);
  };
  return (
    <input
      className="pg-amount-input"
      autoFocus
      placeholder={props.placeholder}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={onKey}
      onBlur={() => end(true)}
    />
  );
}

function Line(props: {
  b: ProgrammeBudget;
  open: boolean;
  onToggle: () => void;
  onOpen?: (id: Id) => void;
  onSaveOwn: (m: Money) => void;
  onSaveProject: (boardId: Id, n: number) => void;
}) {
  const { b } = props;
  const p = b.programme;
  const money = (n: number) => fullMoney(n, b.currency);
  const left = b.budget - b.spend;
  return (
    <div className={`pg-bud pg-bud-${b.tone}`} data-programme={p.id}>
      <div className="pg-bud-head">
        {props.onOpen ? (
          <button type="button" className="pg-link" onClick={() => props.onOpen?.(p.id)}>
            {p.name}
          </button>
        ) : (
          <b>{p.name}</b>
        )}
        <span className="pg-bud-figure">
          {b.budget > 0 ? `${money(b.spend)} of ${money(b.budget)}` : 'No budget set'}
        </span>
      </div>
      <div className="pg-bar">
        <span
          className={`pg-bud-fill ${b.tone}`}
          style={{ width: `${Math.min(100, 100 * b.ratio)}%` }}
        />
      </div>
      <div className="pg-bud-foot">
        {b.budget > 0 ? (
          <>
            <span>
              {Math.round(100 * b.ratio)}% used ·{' '}
              {b.basis === 'programme' ? 'programme budget' : 'sum of project budgets'}
            </span>
            <span className={left < 0 ? 'pg-bad' : ''}>
              {left < 0 ? `${money(-left)} over` : `${money(left)} remaining`}
            </span>
          </>
        ) : (
          <span className="pg-dim">Open Projects ▾ to set a budget</span>
        )}
        <button type="button" className="pg-toggle" onClick={props.onToggle}>
          {props.open ? 'Hide' : 'Projects'} <Glyph of="▾" />
        </button>
      </div>
      {props.open ? (
        <div className="pg-bud-more">
          <div className="pg-bud-row">
            <span>
              Programme budget
              {b.overAllocated ? (
                <span className="pg-dim">
                  {' '}
                  · projects total {money(b.projectsBudget)}
                  <span className="pg-bad"> (over allocated)</span>
                </span>
              ) : null}
            </span>
            <Amount
              value={b.own.budget}
              currency={b.currency}
              placeholder="Budget"
              emptyText="＋ Set budget"
              hint="Set the budget for the whole programme. Leave at 0 to add up project budgets."
              onSave={(n) => props.onSaveOwn({ budget: n, spent: b.own.spent })}
            />
          </div>
          <div className="pg-bud-row">
            <span>
              Programme spend{' '}
              <span className="pg-dim">(PMO, governance, not booked to a project)</span>
            </span>
            <Amount
              value={b.own.spent}
              currency={b.currency}
              placeholder="Spent"
              emptyText="＋ Add spend"
              hint="Spend not booked to a project"
              onSave={(n) => props.onSaveOwn({ budget: b.own.budget, spent: n })}
            />
          </div>
          {b.lines.length === 0 ? (
            <p className="pg-dim">No projects in this programme yet.</p>
          ) : (
            b.lines.map((l) => (
              <div key={l.id} className="pg-bud-row" data-project={l.id}>
                <span>
                  <span className="pg-choose-icon">
                    <Glyph of={l.icon || '📋'} />
                  </span>{' '}
                  {l.name}
                </span>
                <span className="pg-bud-project">
                  <span className="pg-dim">{money(l.spend)} of</span>
                  <Amount
                    value={l.budget}
                    currency={b.currency}
                    placeholder="Budget"
                    emptyText="＋ Set budget"
                    hint="Click to set this project's budget"
                    onSave={(n) => props.onSaveProject(l.id, n)}
                  />
                </span>
              </div>
            ))
          )}
        </div>
      ) : null}
    </div>
  );
}

export function BudgetCard(props: {
  programmes: readonly Programme[];
  projects: readonly ProjectFacts[];
  onOpen?: (id: Id) => void;
}) {
  const ids = rollupIds(props.programmes);
  const tick = useRollups(ids);
  const [, redraw] = useState(0);
  const [open, setOpen] = useState<Record<Id, boolean>>({});
  if (props.programmes.length === 0) {
    return <p className="pg-dim">Create a programme to track its budget here.</p>;
  }
  const single = props.programmes.length === 1;

  const saveOwn = async (p: Programme, m: Money) => {
    saved.set(p.id, m);
    writeLocalMoney(p.id, m);
    redraw((n) => n + 1);
    try {
      await api.programmeSave(saveRecord(p, { budget: m.budget, spent: m.spent }));
      void useProgrammes.getState().load();
    } catch (e) {
      say(`Could not save the programme budget: ${errorText(e)}`);
    }
  };

  const saveProject = async (boardId: Id, n: number) => {
    try {
      await api.setBoardBudget(boardId, n, rollups.get(boardId)?.currency ?? 'GBP');
    } catch (e) {
      say(`Could not save the budget: ${errorText(e)}`);
      return;
    }
    rollups.delete(boardId);
    await fetchRollups(ids);
    redraw((x) => x + 1);
  };

  return (
    <div className="pg-buds" data-rollups={tick}>
      {props.programmes.map((p) => {
        const b = programmeBudget(
          p,
          projectsOf(p, props.projects),
          rollups,
          saved.get(p.id),
          readLocalMoney(p.id),
        );
        const isOpen = open[p.id] ?? single;
        return (
          <Line
            key={p.id}
            b={b}
            open={isOpen}
            onToggle={() => setOpen((o) => ({ ...o, [p.id]: !isOpen }))}
            onOpen={props.onOpen}
            onSaveOwn={(m) => void saveOwn(p, m)}
            onSaveProject={(id, n) => void saveProject(id, n)}
          />
        );
      })}
    </div>
  );
}
