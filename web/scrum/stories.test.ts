import { describe, expect, it } from 'vitest';
import { defaultStory, emptyScrumDocument, type ScrumDocument, type Story } from './document';
import { applyScrumOp } from './operations';
import { moveBefore, readiness, sprintChip, storyKey, storyKeyPrefix } from './stories';

const DAY = 86_400_000;
const story = (patch: Partial<Story>): Story => ({ ...defaultStory(1), ...patch });

describe('story keys', () => {
  it.each([
    ['Online shop redesign', 'OSR'],
    ['Website', 'WEB'],
    ['', 'SCR'],
    ['   ', 'SCR'],
    ['ab', 'AB'],
    ['alpha beta gamma delta', 'ABG'],
    ['  two   words ', 'TW'],
    ['2026 roadmap', 'ROA'],
    ['Q3 - 2026 launch', 'QL'],
    ['R&D', 'RD'],
    ['🚀 Launch', 'LAU'],
    ['Café', 'CAF'],
    ['2026', 'SCR'],
  ])('%j gives the prefix %s', (name, prefix) => {
    expect(storyKeyPrefix(name)).toBe(prefix);
  });

  it('shows the number, or an en dash for a story without one', () => {
    expect(storyKey('OSR', { keyNum: 7 })).toBe('OSR-7');
    expect(storyKey('OSR', { keyNum: null })).toBe('OSR-–');
  });
});

describe('readiness', () => {
  const full = story({
    points: 3,
    criteria: [{ id: 'c', given: 'g', when: 'w', then: 't', met: false }],
  });
  it.each<[string, Partial<Story>, Partial<ScrumDocument['dor']>, string[]]>([
    ['an estimated story with criteria', {}, {}, []],
    ['no points', { points: null }, {}, ['No estimate']],
    ['zero points', { points: 0 }, {}, ['No estimate']],
    ['half a point', { points: 0.5 }, {}, []],
    ['only the older acceptance text', { criteria: [], acceptance: 'Works' }, {}, []],
    [
      'blank acceptance and no criteria',
      { criteria: [], acceptance: '  ' },
      {},
      ['No acceptance criteria'],
    ],
    ['blocked', { blocked: true }, {}, ['Blocked']],
    ['blocked when the check is off', { blocked: true }, { unblocked: false }, []],
    ['INVEST once the check is on', {}, { invest: true }, ['INVEST incomplete']],
    [
      'everything missing, in order',
      { points: null, criteria: [], blocked: true },
      { invest: true },
      ['No estimate', 'No acceptance criteria', 'INVEST incomplete', 'Blocked'],
    ],
  ])('%s', (_, patch, dor, missing) => {
    const doc = emptyScrumDocument();
    doc.dor = { ...doc.dor, ...dor };
    expect(readiness(doc, { ...full, ...patch })).toEqual(missing);
  });
});

describe('backlog order', () => {
  it.each([
    ['the last onto the first', 'd', 'a', ['d', 'a', 'b', 'c']],
    ['the first onto the last', 'a', 'd', ['b', 'c', 'd', 'a']],
    ['one down', 'b', 'c', ['a', 'c', 'b', 'd']],
    ['onto itself', 'b', 'b', ['a', 'b', 'c', 'd']],
    ['an unknown card', 'x', 'b', ['a', 'b', 'c', 'd']],
  ])('moves %s', (_, dragged, target, order) => {
    expect(moveBefore(['a', 'b', 'c', 'd'], dragged, target)).toEqual(order);
  });

  it('renumbers every backlog story from 1000 with the dragged one first', () => {
    const doc = emptyScrumDocument();
    doc.stories = { a: story({ rank: 5 }), b: story({ rank: 9 }), c: story({ rank: 40 }) };
    const order = moveBefore(['a', 'b', 'c', 'd'], 'd', 'a');
    applyScrumOp(doc, { type: 'rerank', itemIds: order, at: 77 });
    expect(Object.fromEntries(Object.entries(doc.stories).map(([id, s]) => [id, s.rank]))).toEqual({
      a: 2000,
      b: 3000,
      c: 4000,
      d: 1000,
    });
  });
});

describe('sprint chip', () => {
  const now = Date.UTC(2026, 0, 5, 12);
  it.each([
    [null, 'No active sprint'],
    [3.2 * DAY, 'Sprint 4 · 4 days left'],
    [2 * DAY, 'Sprint 4 · 2 days left'],
    [0.5 * DAY, 'Sprint 4 · 1 day left'],
    [-0.5 * DAY, 'Sprint 4 · ends today'],
    [-2 * DAY, 'Sprint 4 · ended'],
  ])('with the end %s ms away reads %s', (left, text) => {
    const doc = emptyScrumDocument();
    if (left !== null) {
      doc.sprints = [
        { id: 'p', name: 'Sprint 9', state: 'complete' },
        { id: 's', name: 'Sprint 4', state: 'active', endAt: now + left },
      ].map((s) => ({
        goal: '',
        startAt: 0,
        endAt: now,
        capacity: 0,
        committed: [],
        goals: [],
        wip: {},
        dod: [],
        ...s,
      })) as ScrumDocument['sprints'];
    }
    expect(sprintChip(doc, now)).toBe(text);
  });
});
