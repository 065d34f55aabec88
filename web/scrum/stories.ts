// Story rules the scrum screens share: keys, readiness, backlog order and the sprint chip.
// Pure functions of a document and the current time.
import type { Invest, ScrumDocument, Sprint, Story } from './document';

/** Cards that set points. */
export const SCALE = [1, 2, 3, 5, 8, 13] as const;

export const CARD_MEANING: Readonly<Record<string, string>> = {
  '1': 'Trivial. Understood completely, nothing unknown.',
  '2': 'Small. One known change in one place.',
  '3': 'Moderate. A few moving parts, all understood.',
  '5': 'Substantial. Several parts, or one real unknown.',
  '8': 'Large. Significant unknowns — consider splitting it.',
  '13': 'Too big to commit to. Split it before the sprint starts.',
};

export const INVEST_LABELS: readonly [keyof Invest, string][] = [
  ['independent', 'Independent'],
  ['negotiable', 'Negotiable'],
  ['valuable', 'Valuable'],
  ['estimable', 'Estimable'],
  ['small', 'Small'],
  ['testable', 'Testable'],
];

/** Epic and goal colours, taken in turn: brand, ok, warn, danger, second brand, third text. */
export const SCRUM_COLOURS = [
  'var(--brand)',
  'var(--ok)',
  'var(--warn)',
  'var(--danger, #e5534b)',
  'var(--brand-2)',
  'var(--text-3)',
] as const;

export const colourAt = (n: number) => SCRUM_COLOURS[n % SCRUM_COLOURS.length];

// Keys are letters only: a digit or a sign in the prefix would run into the number after it.
export function storyKeyPrefix(boardName: string): string {
  const words = boardName
    .split(/\s+/)
    .map((w) => w.replace(/\P{L}/gu, ''))
    .filter(Boolean);
  if (words.length === 0) return 'SCR';
  if (words.length === 1) return [...words[0]].slice(0, 3).join('').toUpperCase();
  return words
    .slice(0, 3)
    .map((w) => [...w][0])
    .join('')
    .toUpperCase();
}

export function storyKey(prefix: string, story: Pick<Story, 'keyNum'>): string {
  return story.keyNum === null || story.keyNum === undefined
    ? `${prefix}-–`
    : `${prefix}-${story.keyNum}`;
}

/** Numbers the listed stories that have an entry but no key yet; changes the document. */
export function assignStoryKeys(doc: ScrumDocument, itemIds: readonly string[]): void {
  for (const id of itemIds) {
    const s = doc.stories[id];
    if (s && (s.keyNum === null || s.keyNum === undefined)) s.keyNum = ++doc.keySeq;
  }
}

/** What a story still lacks before it may be committed, in a fixed order; empty when ready. */
export function readiness(doc: ScrumDocument, story: Story): string[] {
  const missing: string[] = [];
  if (doc.dor.points && !(typeof story.points === 'number' && story.points > 0)) {
    missing.push('No estimate');
  }
  if (doc.dor.criteria && story.criteria.length === 0 && !story.acceptance.trim()) {
    missing.push('No acceptance criteria');
  }
  if (doc.dor.invest && Object.values(story.invest).some((v) => !v)) {
    missing.push('INVEST incomplete');
  }
  if (doc.dor.unblocked && story.blocked) missing.push('Blocked');
  return missing;
}

/** Ranks 1000, 2000, 3000 ... in the given order; changes the document. */
export function rerank(doc: ScrumDocument, itemIds: readonly string[]): void {
  itemIds.forEach((id, i) => {
    const s = doc.stories[id];
    if (s) s.rank = (i + 1) * 1000;
  });
}

/** The order after dragging one id onto another: it takes the target's place. */
export function moveBefore(ids: readonly string[], dragged: string, target: string): string[] {
  if (dragged === target || !ids.includes(dragged) || !ids.includes(target)) return [...ids];
  const from = ids.indexOf(dragged);
  const to = ids.indexOf(target);
  const rest = ids.filter((id) => id !== dragged);
  const at = rest.indexOf(target) + (from < to ? 1 : 0);
  rest.splice(at, 0, dragged);
  return rest;
}

export const activeSprint = (doc: ScrumDocument): Sprint | undefined =>
  doc.sprints.find((s) => s.state === 'active');

/** The header chip: the running sprint and the days it has left. */
export function sprintChip(doc: ScrumDocument, now: number): string {
  const sp = activeSprint(doc);
  if (!sp) return 'No active sprint';
  const left = Math.ceil((sp.endAt - now) / 86_400_000);
  let tail: string;
  if (left < 0) tail = 'ended';
  else if (left === 0) tail = 'ends today';
  else if (left === 1) tail = '1 day left';
  else tail = `${left} days left`;
  return `${sp.name} · ${tail}`;
}

export const pointsText = (p: number | null) => (p === 0.5 ? '½' : p === null ? '–' : String(p));
