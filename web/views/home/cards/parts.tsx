// Pieces the home cards share: opening items and projects, item lists, bars and texts.
import type { ReactNode } from 'react';
import { useBoard } from '../../../board/board';
import { formatDate } from '../../../board/cells';
import { MONTH_NAMES } from '../../../board/months';
import type { Id } from '../../../board/types';
import type { ItemRef } from '../stats';

export const WEEKDAYS = [
  'Sunday',
  'Monday',
  'Tuesday',
  'Wednesday',
  'Thursday',
  'Friday',
  'Saturday',
] as const;

/** "Monday 14 December 2026" */
export function longDay(t: number): string {
  const d = new Date(t);
  return `${WEEKDAYS[d.getDay()]} ${d.getDate()} ${MONTH_NAMES[d.getMonth()]} ${d.getFullYear()}`;
}

export const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

export function openItem(boardId: Id, itemId: Id): void {
  window.dispatchEvent(new CustomEvent('velora:open-item', { detail: { boardId, itemId } }));
}

/** Opens a project in its table view. */
export function openProject(boardId: Id): void {
  window.dispatchEvent(new CustomEvent('velora:open-item', { detail: { boardId, itemId: '' } }));
}

export function goTo(view: string): void {
  useBoard.getState().setView(view);
}

export function Empty({ text }: { text: string }) {
  return <p className="hc-empty">{text}</p>;
}

/** A list of items, each opening its item; `meta` adds the figure on the right. */
export function ItemList({
  refs,
  limit,
  meta,
  showProject = true,
  empty,
}: {
  refs: readonly ItemRef[];
  limit: number;
  meta?: (r: ItemRef) => ReactNode;
  showProject?: boolean;
  empty: string;
}) {
  if (refs.length === 0) return <Empty text={empty} />;
  return (
    <ul className="hc-list">
      {refs.slice(0, limit).map((r) => (
        <li key={`${r.board.id}:${r.item.id}`}>
          <button type="button" className="hc-row" onClick={() => openItem(r.board.id, r.item.id)}>
            <span className="hc-row-name">{r.item.name || 'Untitled'}</span>
            {showProject ? <span className="hc-row-project">{r.board.name}</span> : null}
            {meta ? <span className="hc-row-meta">{meta(r)}</span> : null}
          </button>
        </li>
      ))}
    </ul>
  );
}

export const dateOf = (r: ItemRef) => formatDate(r.at);

/** One labelled bar per entry, against `max`. */
export function Bars({
  rows,
  max,
}: {
  rows: readonly { key: string; label: string; value: number; color?: string; text?: string }[];
  max: number;
}) {
  return (
    <ul className="hc-bars ui-list">
      {rows.map((r) => (
        <li key={r.key} className="hc-bar-row">
          <span className="hc-bar-label" title={r.label}>
            {r.label}
          </span>
          <span className="hc-bar">
            <span
              className="hc-bar-fill"
              style={{
                width: `${max > 0 ? Math.min(100, (r.value / max) * 100) : 0}%`,
                ...(r.color ? { background: r.color } : {}),
              }}
            />
          </span>
          <span className="hc-bar-value">{r.text ?? r.value}</span>
        </li>
      ))}
    </ul>
  );
}

/** A colour only when it is a plain hex colour; anything else from a bundle is not styled. */
export function safeColour(c: string | undefined, fallback = '#5B6B78'): string {
  return c && /^#[0-9a-f]{3,8}$/i.test(c) ? c : fallback;
}

/** A ring showing a share, 0..100. */
/** A share as a ring; `figure` stands in the middle instead of the share when there is none. */
export function Ring({ pct, label, figure }: { pct: number; label: string; figure?: string }) {
  const r = 34;
  const c = 2 * Math.PI * r;
  const shown = Math.max(0, Math.min(100, pct));
  const middle = figure ?? `${shown}%`;
  return (
    <div className="hc-ring" role="img" aria-label={`${middle} ${label}`}>
      <svg viewBox="0 0 80 80" width="88" height="88">
        <circle cx="40" cy="40" r={r} className="hc-ring-track" />
        {figure === undefined && (
          <circle
            cx="40"
            cy="40"
            r={r}
            className="hc-ring-fill"
            strokeDasharray={`${(c * shown) / 100} ${c}`}
            transform="rotate(-90 40 40)"
          />
        )}
      </svg>
      <span className="hc-ring-text">
        <b>{middle}</b>
        <small>{label}</small>
      </span>
    </div>
  );
}
