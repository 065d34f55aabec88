// Planning-poker arithmetic: statistics of a round, outliers, quorum and anchors.
import type { Anchor, PokerSession, ScrumDocument } from './document';
import { SCALE } from './stories';

export const DECK = ['1', '2', '3', '5', '8', '13', '?', '☕'] as const;
export const DISCUSS_MS = 120_000;

/** A card's number: "½" is 0.5; "?", "☕" and anything else that is not a number give null. */
export function cardNumber(card: string): number | null {
  if (card === '½') return 0.5;
  const n = Number.parseFloat(card);
  return Number.isFinite(n) ? n : null;
}

const numbers = (s: PokerSession) =>
  s.votes.map((v) => cardNumber(v.value)).filter((n): n is number => n !== null);

export interface PokerStats {
  count: number;
  consensus: boolean;
  suggestion: string | null;
  spread: number;
  mean: number;
  std: number;
}

const NONE: PokerStats = {
  count: 0,
  consensus: false,
  suggestion: null,
  spread: 0,
  mean: 0,
  std: 0,
};

function meanStd(xs: number[]): [number, number] {
  const mean = xs.reduce((a, b) => a + b, 0) / xs.length;
  const variance = xs.reduce((a, x) => a + (x - mean) ** 2, 0) / xs.length;
  return [mean, Math.sqrt(variance)];
}

/** The suggestion is the smallest scale card at or above the highest vote, never the mean. */
export function pokerStats(session: PokerSession | null | undefined): PokerStats {
  if (!session || session.votes.length === 0) return NONE;
  const xs = numbers(session);
  if (xs.length === 0) return { ...NONE, count: session.votes.length };
  const max = Math.max(...xs);
  const min = Math.min(...xs);
  const card = SCALE.find((c) => c >= max) ?? max;
  const [mean, std] = meanStd(xs);
  return {
    count: xs.length,
    consensus: max === min,
    suggestion: card === 0.5 ? '½' : String(card),
    spread: max - min,
    mean,
    std,
  };
}

export interface Outlier {
  name: string;
  side: 'high' | 'low';
}

/** Votes beyond one standard deviation that are also the highest or lowest played. */
export function pokerOutliers(session: PokerSession | null | undefined): Outlier[] {
  if (!session) return [];
  const xs = numbers(session);
  if (xs.length < 2) return [];
  const [mean, std] = meanStd(xs);
  if (std === 0) return [];
  const max = Math.max(...xs);
  const min = Math.min(...xs);
  const out: Outlier[] = [];
  for (const v of session.votes) {
    const n = cardNumber(v.value);
    if (n === null || Math.abs(n - mean) <= std) continue;
    if (n === max) out.push({ name: v.name, side: 'high' });
    else if (n === min) out.push({ name: v.name, side: 'low' });
  }
  return out;
}

export function everyoneVoted(
  doc: ScrumDocument,
  session: PokerSession | null | undefined,
): boolean {
  const votes = session?.votes ?? [];
  if (doc.team.length > 0) return doc.team.every((n) => votes.some((v) => v.name === n));
  return votes.length > 0;
}

export function newPokerSession(itemId: string, now = Date.now()): PokerSession {
  return { itemId, votes: [], revealed: false, at: now, round: 1, history: [] };
}

/** The next round: this one kept in the history, the table cleared. */
export function nextPokerRound(session: PokerSession): PokerSession {
  const next: PokerSession = {
    ...session,
    history: [...session.history, { round: session.round, votes: session.votes }],
    votes: [],
    revealed: false,
    round: session.round + 1,
  };
  delete next.discussUntil;
  return next;
}

export function nearestAnchor(doc: ScrumDocument, suggestion: string | null): Anchor | null {
  const target = suggestion === null ? null : cardNumber(suggestion);
  if (target === null) return null;
  let best: Anchor | null = null;
  let gap = Infinity;
  for (const a of doc.anchors) {
    const n = a.points ? cardNumber(a.points) : null;
    if (n === null) continue;
    if (Math.abs(n - target) < gap) {
      gap = Math.abs(n - target);
      best = a;
    }
  }
  return best;
}

/** Minutes and two-digit seconds left of a discussion timer. */
export function countdown(until: number, now: number): string {
  const s = Math.max(0, Math.ceil((until - now) / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}
