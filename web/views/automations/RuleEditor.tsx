// The three-step rule editor: what starts the rule, any conditions, what it changes, with the
// rule's sentence as a live preview.
import { useState } from 'react';
import { useBoard } from '../../board/board';
import type { Automation, BoardBundle } from '../../board/types';
import { api, errorText } from '../../ipc/ipc';
import {
  actionStart,
  conditionValueFor,
  todayMidnight,
  contextOf,
  draftOf,
  newDraft,
  savedName,
  triggerStart,
  type Draft,
} from './draft';
import { IconLabel } from '../../ui/Icon';
import { Modal } from './Modal';
import { ColumnMenu, Field, Hint, StepFields } from './StepFields';
import { ValueEditor } from './ValueEditor';
import {
  ACTIONS,
  CHOICE_TYPES,
  OPERATORS,
  TRIGGERS,
  describeRule,
  findColumn,
  labelsOf,
  optionsOf,
  type Action,
  type Condition,
  type Trigger,
} from './vocabulary';

const OFFSETS: [number, string][] = [
  [-7, '7 days before the date'],
  [-3, '3 days before the date'],
  [-1, '1 day before the date'],
  [0, 'On the date itself'],
  [1, '1 day after the date'],
  [7, '7 days after the date'],
];

function Step(props: {
  num?: string;
  title: string;
  tag?: string;
  sub?: string;
  children: React.ReactNode;
}) {
  return (
    <section className="au-step">
      <h3 className="au-step-title">
        {props.num ? <span className="au-num">{props.num}</span> : null}
        {props.title}
        {props.tag ? <span className="au-tag">{props.tag}</span> : null}
      </h3>
      {props.sub ? <p className="au-sub">{props.sub}</p> : null}
      {props.children}
    </section>
  );
}

function TriggerFields(props: {
  draft: Draft;
  bundle: BoardBundle;
  onChange: (t: Trigger) => void;
}) {
  const t = props.draft.trigger;
  const columns = props.bundle.columns.slice().sort((a, b) => a.pos - b.pos);
  const col = findColumn(columns, t.column);
  if (t.on === 'column_changed') {
    const choice = col && CHOICE_TYPES.includes(col.type);
    const entries =
      col?.type === 'dropdown'
        ? optionsOf(col).map((o) => ({ to: { selected: o } as unknown, text: o }))
        : labelsOf(col).map((l) => ({ to: l.id, text: l.text }));
    const at = entries.findIndex((e) => JSON.stringify(e.to) === JSON.stringify(t.to));
    return (
      <>
        <Field label="Which column are we watching?">
          <ColumnMenu
            columns={columns}
            all={columns}
            value={t.column}
            placeholder="Choose a column…"
            label={(c) => c.title}
            onChange={(title) => props.onChange({ on: t.on, column: title })}
          />
        </Field>
        <Field label="Only when it becomes a specific value?">
          {choice ? (
            <select
              value={t.to === undefined || t.to === null ? 'any' : String(at)}
              onChange={(e) => {
                const picked = entries[Number(e.target.value)];
                const { to: _old, ...rest } = t;
                void _old;
                props.onChange(picked ? { ...rest, to: picked.to } : rest);
              }}
            >
              <option value="any">Any change at all</option>
              {at < 0 && t.to !== undefined && t.to !== null ? (
                <option value="-1" disabled>
                  Only when it becomes {JSON.stringify(t.to)}
                </option>
              ) : null}
              {entries.map((e, i) => (
                <option key={i} value={String(i)}>
                  Only when it becomes “{e.text}”
                </option>
              ))}
            </select>
          ) : (
            <span className="au-note-inline">This column type fires on any change.</span>
          )}
        </Field>
        <Hint>Leave on “Any change” to run every time the cell is edited.</Hint>
      </>
    );
  }
  if (t.on === 'date_arrived') {
    const dates = columns.filter((c) => c.type === 'date' || c.type === 'timeline');
    const off = typeof t.offset_days === 'number' ? t.offset_days : 0;
    const offsets = OFFSETS.some(([n]) => n === off) ? OFFSETS : [...OFFSETS, [off, `${off} days`]];
    return (
      <>
        {dates.length === 0 ? (
          <Hint>This board has no date column yet — add one first.</Hint>
        ) : (
          <Field label="Which date column?">
            <ColumnMenu
              columns={dates}
              all={columns}
              value={t.column}
              placeholder="Choose a date column…"
              label={(c) => c.title}
              onChange={(title) => props.onChange({ ...t, column: title })}
            />
          </Field>
        )}
        <Field label="How many days before or after?">
          <select
            value={String(off)}
            onChange={(e) => props.onChange({ ...t, offset_days: Number(e.target.value) })}
          >
            {offsets.map(([n, label]) => (
              <option key={n} value={String(n)}>
                {label}
              </option>
            ))}
          </select>
        </Field>
        <Hint>
          Checked when the board is open. If the app was closed on the day, it catches up on next
          open.
        </Hint>
      </>
    );
  }
  if (t.on === 'status_stuck') {
    return (
      <>
        <Field label="How many days with no change?">
          <input
            type="number"
            min={1}
            value={typeof t.days === 'number' ? t.days : 7}
            onChange={(e) => {
              const n = Math.floor(Number(e.target.value));
              props.onChange({ ...t, days: Number.isFinite(n) && n >= 1 ? n : 1 });
            }}
          />
        </Field>
        <Hint>Counts from the last time anything on the item was edited.</Hint>
      </>
    );
  }
  return null;
}

function ConditionRow(props: {
  cond: Condition;
  bundle: BoardBundle;
  onChange: (c: Condition) => void;
  onRemove: () => void;
}) {
  const { cond } = props;
  const columns = props.bundle.columns.slice().sort((a, b) => a.pos - b.pos);
  const op = typeof cond.op === 'string' ? cond.op : 'eq';
  const known = OPERATORS.find((o) => o.op === op);
  return (
    <div className="au-cond">
      <ColumnMenu
        columns={columns}
        all={columns}
        value={cond.column}
        placeholder="Column…"
        ariaLabel="Condition column"
        label={(c) => c.title}
        onChange={(title) => props.onChange({ column: title, op, value: null })}
      />
      <select
        aria-label="Operator"
        value={op}
        onChange={(e) => props.onChange({ ...cond, op: e.target.value })}
      >
        {OPERATORS.map((o) => (
          <option key={o.op} value={o.op}>
            {o.label}
          </option>
        ))}
        {known ? null : <option value={op}>{op}</option>}
      </select>
      {known?.needsValue ? (
        <ValueEditor
          col={findColumn(columns, cond.column)}
          people={props.bundle.people}
          fixedDate
          value={cond.value}
          onChange={(value) => props.onChange({ ...cond, value })}
        />
      ) : (
        <span className="au-note-inline">nothing more needed</span>
      )}
      <button type="button" className="btn au-small" onClick={props.onRemove}>
        Remove
      </button>
    </div>
  );
}

// Steps are keyed so that removing one keeps the fields of the others.
let keySeq = 0;
const newKey = () => keySeq++;

export function RuleEditor(props: {
  bundle: BoardBundle;
  boardId: string;
  rule: Automation | null;
  /** A new rule's first form, when it was begun elsewhere (the quick dialog). */
  start?: Draft;
  signedIn: boolean;
  onClose: () => void;
}) {
  const { bundle, rule } = props;
  const ctx = contextOf(bundle, props.signedIn);
  const [draft, setDraft] = useState<Draft>(() =>
    rule ? draftOf(rule, ctx) : (props.start ?? newDraft(ctx)),
  );
  const [keys, setKeys] = useState<number[]>(() => draft.actions.map(newKey));
  const [busy, setBusy] = useState(false);
  const say = (t: string) => useBoard.getState().say(t);
  const columns = bundle.columns.slice().sort((a, b) => a.pos - b.pos);
  const sentence = describeRule(
    draft.trigger,
    draft.conditions,
    draft.actions,
    bundle.columns,
    bundle.people,
  );
  const title = rule ? 'Edit automation' : 'Build an automation';

  const patch = (p: Partial<Draft>) => setDraft((d) => ({ ...d, ...p }));
  const setAction = (i: number, a: Action) =>
    patch({ actions: draft.actions.map((x, j) => (j === i ? a : x)) });
  const setCond = (i: number, c: Condition) =>
    patch({ conditions: draft.conditions.map((x, j) => (j === i ? c : x)) });

  const save = async () => {
    if (draft.actions.length === 0) {
      say('Add at least one "then" step first');
      return;
    }
    setBusy(true);
    try {
      await api.saveAutomation(props.boardId, {
        ...(rule ? { id: rule.id } : {}),
        name: savedName(draft.name, sentence),
        trigger: draft.trigger,
        conditions: draft.conditions,
        actions: draft.actions,
        enabled: rule ? rule.enabled : 1,
      });
    } catch (e) {
      setBusy(false);
      say(errorText(e));
      return;
    }
    await useBoard.getState().refresh();
    say(rule ? 'Automation updated' : 'Automation created and switched on');
    props.onClose();
  };

  const on = typeof draft.trigger.on === 'string' ? draft.trigger.on : '';
  const trigHint = TRIGGERS.find((t) => t.on === on)?.hint;

  return (
    <Modal label={title} className="au-editor" onClose={props.onClose}>
      <div className="au-sticky">
        <div className="au-dlg-head">
          <div>
            <h2 className="dlg-title">{title}</h2>
            <p className="au-sub">
              Three steps: what starts it, any conditions, and what it changes.
            </p>
          </div>
          <button type="button" className="btn" onClick={props.onClose}>
            Close
          </button>
        </div>
        <div className="au-preview" aria-live="polite">
          <span className="au-preview-label">This rule will do this</span>
          <p className="au-preview-text">{sentence}</p>
        </div>
      </div>

      <Step num="1" title="When should this run?" sub="Choose the one thing that starts the rule.">
        <Field label="Starting event">
          <select
            value={on}
            onChange={(e) => patch({ trigger: triggerStart(e.target.value, bundle.columns) })}
          >
            {TRIGGERS.some((t) => t.on === on) ? null : (
              <option value={on} disabled>
                {on || 'Choose an event…'}
              </option>
            )}
            {TRIGGERS.map((t) => (
              <option key={t.on} value={t.on}>
                {t.label}
              </option>
            ))}
          </select>
        </Field>
        {trigHint ? <Hint>{trigHint}</Hint> : null}
        <TriggerFields draft={draft} bundle={bundle} onChange={(trigger) => patch({ trigger })} />
      </Step>

      <Step
        num="2"
        title="Only if… "
        tag="optional"
        sub="Extra checks. All of them must be true, or the rule skips the item."
      >
        {draft.conditions.length === 0 ? (
          <p className="au-note-inline">
            No conditions — the rule runs on every item that triggers it.
          </p>
        ) : null}
        {draft.conditions.map((c, i) => (
          <ConditionRow
            key={i}
            cond={c}
            bundle={bundle}
            onChange={(next) => setCond(i, next)}
            onRemove={() => patch({ conditions: draft.conditions.filter((_, j) => j !== i) })}
          />
        ))}
        <button
          type="button"
          className="btn au-add"
          onClick={() =>
            patch({
              conditions: [
                ...draft.conditions,
                {
                  column: columns[0]?.title ?? '',
                  op: 'eq',
                  value: conditionValueFor(columns[0], todayMidnight()),
                },
              ],
            })
          }
        >
          <IconLabel text="＋ Add a condition" />
        </button>
      </Step>

      <Step num="3" title="Then do this" sub="What actually changes. Steps run top to bottom.">
        {draft.actions.map((a, i) => {
          const type = typeof a.type === 'string' ? a.type : '';
          const known = ACTIONS.find((x) => x.type === type);
          return (
            <div key={keys[i]} className="au-action">
              <div className="au-action-head">
                <span className="au-num au-num-small">{i + 1}</span>
                <select
                  aria-label={`Step ${i + 1}`}
                  value={type}
                  onChange={(e) => setAction(i, actionStart(e.target.value, ctx))}
                >
                  {ACTIONS.map((x) => (
                    <option key={x.type} value={x.type}>
                      {x.icon} {x.label}
                    </option>
                  ))}
                  {known ? null : (
                    <option value={type}>{type} (retired — pick a replacement)</option>
                  )}
                </select>
                {draft.actions.length > 1 ? (
                  <button
                    type="button"
                    className="btn au-small"
                    onClick={() => {
                      patch({ actions: draft.actions.filter((_, j) => j !== i) });
                      setKeys(keys.filter((_, j) => j !== i));
                    }}
                  >
                    Remove
                  </button>
                ) : null}
              </div>
              <Hint>
                {known?.hint ??
                  'This action no longer does anything. It needed an internet service this app does not use — choose another action.'}
              </Hint>
              <StepFields
                step={a}
                bundle={bundle}
                signedIn={props.signedIn}
                onChange={(next) => setAction(i, next)}
              />
            </div>
          );
        })}
        <button
          type="button"
          className="btn au-add"
          onClick={() => {
            patch({ actions: [...draft.actions, actionStart('add_update', ctx)] });
            setKeys([...keys, newKey()]);
          }}
        >
          <IconLabel text="＋ Add another step" />
        </button>
      </Step>

      <Step title="Name this automation " tag="optional">
        <input
          type="text"
          className="au-name"
          aria-label="Name this automation"
          placeholder={[...sentence].slice(0, 60).join('')}
          value={draft.name}
          onChange={(e) => patch({ name: e.target.value })}
        />
        <Hint>Left blank, the sentence above is used as the name.</Hint>
      </Step>

      <div className="dlg-actions au-actions-split">
        <span className="au-note-inline">Saved rules start switched on.</span>
        <span className="au-grow" />
        <button type="button" className="btn" onClick={props.onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={busy}
          onClick={() => void save()}
        >
          {rule ? 'Save changes' : 'Create automation'}
        </button>
      </div>
    </Modal>
  );
}
