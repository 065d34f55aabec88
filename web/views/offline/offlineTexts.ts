// The words of the connection banner, the lock and the review dialog, from the state they show.

import type { Column, Person } from '../../board/types';
import { columnTypes } from '../../registry/registry';

const s = (n: number) => (n === 1 ? '' : 's');

/** Changes waiting: the live sync's pending edits (none when it keeps no count) and the queue. */
export function waiting_count(sync: { pending?: number } | null, queued: number): number {
  const pending = typeof sync?.pending === 'number' ? sync.pending : 0;
  return pending + queued;
}

export function last_synced_text(ms: number | null): string | null {
  if (!ms) return null;
  return new Date(ms).toLocaleString('en-GB', {
    weekday: 'short',
    day: '2-digit',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
}

export function row_time_text(ms: number): string {
  return new Date(ms).toLocaleString('en-GB', {
    day: 'numeric',
    month: 'short',
    hour: '2-digit',
    minute: '2-digit',
  });
}

export function back_online_text(waiting: number): string {
  return (
    'Back online' + (waiting > 0 ? ' - sending your changes now' : ' - everything is up to date')
  );
}

export function lock_texts(days: number, limit: number, waiting: number, synced: string | null) {
  const whole = Math.floor(days);
  return {
    title: 'Reconnect required',
    body:
      'This computer has been offline for ' +
      whole +
      ' day' +
      s(whole) +
      '. Your company allows up to ' +
      limit +
      ' day' +
      s(limit) +
      ' before it must reconnect to the team server.',
    kept:
      'Nothing has been lost. ' +
      (waiting > 0
        ? waiting +
          ' change' +
          (waiting === 1 ? ' is' : 's are') +
          ' saved on this computer and will be sent when you reconnect.'
        : 'Your saved copy is kept and will refresh when you reconnect.') +
      (synced ? ' Last synced ' + synced + '.' : ''),
  };
}

export function waiting_text(waiting: number): string {
  return waiting > 0 ? waiting + ' change' + s(waiting) + ' waiting' : 'Nothing waiting';
}

export function chip_text(queued: number, offline: boolean): string {
  return (
    '⟳ ' + queued + ' offline change' + s(queued) + ' ' + (offline ? 'waiting' : '· Review & sync')
  );
}

/** A value as the review shows it. */
export function value_text(v: unknown): string {
  if (v === null || v === undefined || v === '') return '(empty)';
  if (typeof v === 'object') {
    const o = v as { label?: unknown; text?: unknown; name?: unknown };
    for (const f of [o.label, o.text, o.name]) if (f !== undefined && f !== null) return String(f);
    return JSON.stringify(v).slice(0, 60);
  }
  return String(v).slice(0, 60);
}

/** A cell's value as its cells show it, by the column type's own text; without the column, as
 *  `value_text` reads it. */
export function cell_value_text(
  v: unknown,
  column: Column | null | undefined,
  people: readonly Person[] = [],
): string {
  const text = column ? columnTypes[column.type]?.text : undefined;
  if (!column || !text) return value_text(v);
  if (v === null || v === undefined || v === '') return '(empty)';
  try {
    return text(v, column, people).slice(0, 60) || '(empty)';
  } catch {
    return value_text(v);
  }
}

export const NOT_CHECKED_TEXT =
  "Not checked yet: the server's value could not be read. It is read again before anything is sent.";

/** Why a sync sent nothing and shows the review again. */
export function recheck_text(unreadable: boolean): string {
  return unreadable
    ? 'The server could not be read, so nothing was sent. Sync again when it answers.'
    : 'Something changed on the server since this review opened. Nothing was sent: look again, then sync.';
}

const FIELD_NAMES: Record<string, string> = {
  name: 'Name',
  description: 'Description',
  color: 'Colour',
  budget: 'Budget',
  spent: 'Spent',
  board_ids: 'Projects',
  archived: 'Archived',
  status: 'Status',
  rag: 'Status',
};

export const field_name = (f: string) => FIELD_NAMES[f] ?? f;

export function field_clash_text(fields: { f: string; mine: unknown; theirs: unknown }[]): string {
  return (
    ': ' +
    fields
      .map(
        (c) =>
          field_name(c.f) +
          ' (yours ' +
          value_text(c.mine) +
          ', theirs ' +
          value_text(c.theirs) +
          ')',
      )
      .join('; ') +
    '. Your other changes are sent either way.'
  );
}

export function review_intro(queued: number, conflicts: number): { text: string; bold: string } {
  return {
    text:
      'You made ' +
      queued +
      ' change' +
      s(queued) +
      ' while offline. Nothing has been sent yet — review them, then choose what to sync.',
    bold:
      conflicts === 0
        ? ''
        : ' ' +
          (conflicts === 1 ? '1 was' : conflicts + ' were') +
          ' also changed by someone else meanwhile — pick which version to keep.',
  };
}

export const sync_button_text = (ticked: number, busy: boolean) =>
  busy ? 'Syncing…' : 'Sync ' + ticked + ' change' + s(ticked);

export const unticked_text = (n: number) =>
  'Unticked changes (' + n + ") will be discarded and the server's version kept.";

export function replay_result_text(done: number, failed: { label: string; err: string }[]): string {
  return (
    done +
    ' change' +
    s(done) +
    ' synced. ' +
    failed.length +
    ' could not be applied: ' +
    failed.map((f) => f.label + ' (' + f.err + ')').join('; ')
  );
}

export const discard_question = (n: number) =>
  'Discard ' +
  n +
  ' unsent change' +
  s(n) +
  "? The server's version is kept and these cannot be recovered.";

export const cached_text = (projects: number) =>
  projects + ' project' + s(projects) + ' cached on this device';

/** Rows grouped by area, areas in the order they first occur. */
export function group_by_area<T extends { area: string }>(rows: T[]): [string, T[]][] {
  const groups = new Map<string, T[]>();
  for (const r of rows) {
    const list = groups.get(r.area) ?? [];
    list.push(r);
    groups.set(r.area, list);
  }
  return [...groups];
}
