// The rule editor's starting forms: a new rule, a chosen trigger, a chosen step. Pure.
import type { Automation, BoardBundle, Column } from '../../board/types';
import { DONE, firstOfType, labelMatching } from './recipes';
import {
  CHOICE_TYPES,
  defaultValueFor,
  isObj,
  isSettable,
  type Action,
  type Condition,
  type Trigger,
} from './vocabulary';

export interface Draft {
  name: string;
  trigger: Trigger;
  conditions: Condition[];
  actions: Action[];
}

export interface DraftContext {
  columns: readonly Column[];
  groups: readonly { title: string; pos: number }[];
  people: readonly { id: string }[];
  /** Signed in to a team server, where "me" names the signed-in user. */
  signedIn: boolean;
}

export function contextOf(bundle: BoardBundle, signedIn: boolean): DraftContext {
  return { columns: bundle.columns, groups: bundle.groups, people: bundle.people, signedIn };
}

const sorted = (columns: readonly Column[]) => columns.slice().sort((a, b) => a.pos - b.pos);

function statusLike(columns: readonly Column[]): Column | undefined {
  return sorted(columns).find((c) => CHOICE_TYPES.includes(c.type));
}

export function firstSettable(columns: readonly Column[]): Column | undefined {
  return sorted(columns).find(isSettable);
}

/** The trigger that a choice of event starts with. */
export function triggerStart(on: string, columns: readonly Column[]): Trigger {
  switch (on) {
    case 'column_changed':
      return { on, column: (statusLike(columns) ?? sorted(columns)[0])?.title ?? '' };
    case 'date_arrived':
      return { on, column: firstOfType(columns, 'date', 'timeline')?.title ?? '', offset_days: 0 };
    case 'status_stuck':
      return { on, days: 7 };
    default:
      return { on: 'item_created' };
  }
}

/** The person a new assign step starts with: "me" only where the server knows who that is. */
export function defaultPerson(ctx: DraftContext): string {
  return ctx.signedIn ? 'me' : (ctx.people[0]?.id ?? '');
}

/** The step that a choice of type starts with. */
export function actionStart(type: string, ctx: DraftContext): Action {
  const settable = firstSettable(ctx.columns);
  switch (type) {
    case 'set_column':
      return { type, column: settable?.title ?? '', value: defaultValueFor(settable) };
    case 'clear_column':
      return { type, column: settable?.title ?? '' };
    case 'move_to_group': {
      const first = ctx.groups.slice().sort((a, b) => a.pos - b.pos)[0];
      return { type, group: first?.title ?? '' };
    }
    case 'create_group':
      return { type, group: 'Done', move_item: true };
    case 'move_to_board':
      return { type, board: '', group: '' };
    case 'assign':
      return {
        type,
        column: firstOfType(ctx.columns, 'people')?.title ?? 'Owner',
        person: defaultPerson(ctx),
      };
    case 'add_update':
      return { type, text: '{name} was updated by an automation.' };
    case 'create_item':
      return { type, name: 'Follow up: {name}' };
    case 'create_subitems':
      return { type, names: ['Step one', 'Step two'] };
    default:
      return { type };
  }
}

/** The start of today, local time, as the date cells store a day. */
export function todayMidnight(): number {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

/** The value a new condition starts with: a date condition compares with a fixed day. */
export function conditionValueFor(col: Column | undefined, today: number): unknown {
  return col?.type === 'date' ? { date: today } : defaultValueFor(col);
}

/** The draft of a new rule: it waits for work to finish and writes an update. A first step
 *  that set the watched column would undo every edit of it. */
export function newDraft(ctx: DraftContext): Draft {
  const watched = statusLike(ctx.columns) ?? sorted(ctx.columns)[0];
  const done = labelMatching(watched, DONE, undefined);
  const trigger: Trigger = { on: 'column_changed', column: watched?.title ?? '' };
  if (done !== undefined) trigger.to = done;
  return {
    name: '',
    trigger,
    conditions: [],
    actions: [actionStart('add_update', ctx)],
  };
}

/** The draft of a stored rule; actions that are no list or an empty one get the default step. */
export function draftOf(rule: Automation, ctx: DraftContext): Draft {
  const fresh = newDraft(ctx);
  return {
    name: rule.name ?? '',
    trigger: isObj(rule.trigger) ? (rule.trigger as Trigger) : {},
    conditions: Array.isArray(rule.conditions) ? (rule.conditions as Condition[]) : [],
    actions:
      Array.isArray(rule.actions) && rule.actions.length > 0
        ? (rule.actions as Action[])
        : fresh.actions,
  };
}

/** The name a rule is saved under: the typed name, else the start of its sentence. */
export function savedName(typed: string, sentence: string): string {
  return typed.trim() || [...sentence].slice(0, 60).join('');
}
