// Programme figures kept in this browser: budget and spend per programme (the desktop backend
// keeps neither) and a status chosen by hand. Values that do not parse are ignored.
import { readKey, writeKey } from '../../../board/store/state';
import type { Id } from '../../../board/types';
import type { HandTone, Money } from './figures';

const BUDGET = 'velora.progbud.';
const STATUS = 'velora.prograg.';
const OPEN = 'velora.prog-open';

export function readLocalMoney(id: Id): Money | null {
  try {
    const v: unknown = JSON.parse(readKey(BUDGET + id) ?? 'null');
    if (typeof v !== 'object' || v === null) return null;
    const o = v as Record<string, unknown>;
    const n = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
    return { budget: n(o.budget), spent: n(o.spent) };
  } catch {
    return null;
  }
}

export function writeLocalMoney(id: Id, money: Money): void {
  writeKey(BUDGET + id, JSON.stringify({ budget: money.budget, spent: money.spent }));
}

export function readHandTone(id: Id): HandTone | null {
  const v = readKey(STATUS + id);
  return v === 'ok' || v === 'risk' || v === 'off' ? v : null;
}

export function writeHandTone(id: Id, tone: HandTone | null): void {
  if (tone) writeKey(STATUS + id, tone);
  else {
    try {
      localStorage.removeItem(STATUS + id);
    } catch {
      // storage unavailable
    }
  }
}

/** The programme the home page asked the Programmes page to open, taken once. */
export function takeOpenRequest(): Id | null {
  try {
    const id = sessionStorage.getItem(OPEN);
    sessionStorage.removeItem(OPEN);
    return id || null;
  } catch {
    return null;
  }
}

export function requestOpen(id: Id): void {
  try {
    sessionStorage.setItem(OPEN, id);
  } catch {
    // storage unavailable: the Programmes page opens on its list
  }
}
