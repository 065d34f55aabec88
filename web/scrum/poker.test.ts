import { describe, expect, it } from 'vitest';
import { emptyScrumDocument, type Anchor, type PokerSession } from './document';
import {
  countdown,
  everyoneVoted,
  nearestAnchor,
  newPokerSession,
  nextPokerRound,
  pokerOutliers,
  pokerStats,
} from './poker';

const NAMES = ['Alex', 'Priya', 'Sam', 'Jordan', 'Kim'];
const session = (...cards: string[]): PokerSession => ({
  ...newPokerSession('i1', 1),
  votes: cards.map((value, i) => ({ name: NAMES[i], value })),
});

describe('pokerStats', () => {
  it.each([
    ['2 3 3 8: the highest card, not the mean', ['2', '3', '3', '8'], false, '8', 6],
    ['2 2 2: consensus', ['2', '2', '2'], true, '2', 0],
    ['3 and ?: the question mark drops out', ['3', '?'], true, '3', 0],
    ['½ and 1', ['½', '1'], false, '1', 0.5],
    ['a lone ½ rounds up to the scale', ['½'], true, '1', 0],
    ['13 and 8', ['13', '8'], false, '13', 5],
  ])('%s', (_, cards, consensus, suggestion, spread) => {
    expect(pokerStats(session(...cards))).toMatchObject({ consensus, suggestion, spread });
  });

  it.each([
    ['no session', null, 0],
    ['no votes', session(), 0],
    ['only ? and ☕', session('?', '☕'), 2],
  ])('gives no suggestion with %s', (_, s, count) => {
    expect(pokerStats(s)).toMatchObject({ count, consensus: false, suggestion: null });
  });

  it('gives the mean and the population deviation', () => {
    const st = pokerStats(session('2', '3', '3', '8'));
    expect(st.mean).toBe(4);
    expect(st.std).toBeCloseTo(Math.sqrt(5.5), 10);
  });
});

describe('pokerOutliers', () => {
  it.each([
    ['a high 8', ['2', '3', '3', '8'], [{ name: 'Jordan', side: 'high' }]],
    ['a low 1', ['1', '8', '8', '8'], [{ name: 'Alex', side: 'low' }]],
    ['both ends', ['1', '1', '5', '5'], []],
    ['agreement', ['3', '3'], []],
    ['a single number', ['5', '?'], []],
    ['one of two', ['1', '13', '13', '13', '13'], [{ name: 'Alex', side: 'low' }]],
  ])('finds %s', (_, cards, out) => {
    expect(pokerOutliers(session(...cards))).toEqual(out);
  });
});

describe('quorum, rounds and anchors', () => {
  it.each([
    [[], ['3'], true],
    [[], [], false],
    [['Alex', 'Priya'], ['3'], false],
    [['Alex', 'Priya'], ['3', '?'], true],
  ])('team %j with votes %j: everyone voted is %s', (team, cards, all) => {
    const doc = emptyScrumDocument();
    doc.team = team;
    expect(everyoneVoted(doc, session(...cards))).toBe(all);
  });

  it('keeps a round in the history and clears the table', () => {
    const s = { ...session('2', '8'), revealed: true, discussUntil: 99 };
    const next = nextPokerRound(s);
    expect(next).toEqual({
      ...newPokerSession('i1', 1),
      round: 2,
      history: [{ round: 1, votes: s.votes }],
    });
    expect('discussUntil' in next).toBe(false);
  });

  const anchor = (id: string, points: string): Anchor => ({ id, points, itemId: 'x', note: id });
  it.each([
    ['the closest size', [anchor('a', '2'), anchor('b', '8')], '13', 'b'],
    ['the first of a tie', [anchor('a', '3'), anchor('b', '13')], '8', 'a'],
    ['½ as a half', [anchor('a', '½'), anchor('b', '3')], '1', 'a'],
    ['none without a suggestion', [anchor('a', '2')], null, null],
    ['none without anchors', [], '3', null],
  ])('nearest anchor: %s', (_, anchors, suggestion, id) => {
    const doc = emptyScrumDocument();
    doc.anchors = anchors;
    expect(nearestAnchor(doc, suggestion)?.id ?? null).toBe(id);
  });

  it.each([
    [120_000, '2:00'],
    [61_000, '1:01'],
    [999, '0:01'],
    [-5_000, '0:00'],
  ])('%i ms of discussion left reads %s', (left, text) => {
    expect(countdown(1_000_000 + left, 1_000_000)).toBe(text);
  });
});
