import { describe, expect, it } from 'vitest';
import {
  band,
  dayToMs,
  figures,
  msToDay,
  newEntry,
  ownerColour,
  ownerInitials,
  OWNER_PALETTE,
  shownEntries,
  type RaidEntry,
} from './logic';

let seq = 0;
const entry = (p: Partial<RaidEntry>): RaidEntry => ({
  id: `e${seq++}`,
  kind: 'risk',
  title: '',
  description: '',
  owner: '',
  impact: 3,
  likelihood: 3,
  status: 'open',
  mitigation: '',
  due: null,
  ...p,
});

it.each([
  [5, 3, 'Critical', 15],
  [5, 5, 'Critical', 25],
  [3, 3, 'High', 9],
  [2, 2, 'Medium', 4],
  [1, 3, 'Low', 3],
])('impact %i and likelihood %i give %s with %i', (i, l, label, score) => {
  expect(i * l).toBe(score);
  expect(band(score).label).toBe(label);
});

describe('key figures', () => {
  const now = 1_000_000;
  const list = [
    entry({ kind: 'risk', impact: 4, likelihood: 2 }),
    entry({ kind: 'risk', impact: 5, likelihood: 5, status: 'closed', due: now - 10 }),
    entry({ kind: 'issue', impact: 5, likelihood: 5, due: now - 10 }),
    entry({ kind: 'issue', status: 'closed' }),
    entry({ kind: 'decision', due: now + 10 }),
  ];

  it('count only what is not closed, and take top severity from open risks alone', () => {
    const f = figures(list, now);
    expect(f.counts).toEqual({
      all: 3,
      risk: 1,
      assumption: 0,
      issue: 1,
      dependency: 0,
      decision: 1,
    });
    expect(f.openRisks).toBe(1);
    expect(f.topSeverity).toBe(8);
    expect(f.liveIssues).toBe(1);
    expect(f.reviewsDue).toBe(1);
  });

  it('show no top severity without an open risk', () => {
    expect(figures([entry({ kind: 'issue' })], now).topSeverity).toBeNull();
  });
});

describe('the cards shown', () => {
  const list = [
    entry({ id: 'low', impact: 1, likelihood: 1, owner: 'Priya Shah' }),
    entry({ id: 'tie1', impact: 3, likelihood: 2 }),
    entry({ id: 'top', impact: 5, likelihood: 4, kind: 'issue' }),
    entry({ id: 'tie2', impact: 2, likelihood: 3, mitigation: 'Order the SPARE crane' }),
    entry({ id: 'shut', impact: 5, likelihood: 5, status: 'closed' }),
  ];
  it.each([
    ['all', true, '', ['top', 'tie1', 'tie2', 'low']],
    ['all', false, '', ['shut', 'top', 'tie1', 'tie2', 'low']],
    ['issue', true, '', ['top']],
    ['all', true, '  priya ', ['low']],
    ['all', true, 'spare', ['tie2']],
  ] as const)('kind %s, hide closed %s, search %j', (kind, hide, search, ids) => {
    expect(shownEntries(list, kind, hide, search).map((e) => e.id)).toEqual(ids);
  });
});

describe('owner badge', () => {
  it.each([
    ['Priya Shah', 'PS'],
    ['  alex  ', 'A'],
    ['Jo Anne Lee', 'JA'],
  ])('%j has initials %s', (owner, want) => {
    expect(ownerInitials(owner)).toBe(want);
  });

  it('takes the colour of the board person of that name, in any case', () => {
    const people = [{ name: 'Priya Shah', color: '#123456' }];
    expect(ownerColour(' priya SHAH ', people)).toBe('#123456');
  });

  it('otherwise takes a palette colour from the hash of the text', () => {
    // "ab": (0*31+97)*31+98 = 3105, 3105 mod 8 = 1
    expect(ownerColour('ab', [])).toBe(OWNER_PALETTE[1]);
    expect(ownerColour('ab', [{ name: 'ab', color: '' }])).toBe(OWNER_PALETTE[1]);
  });
});

it('a due day is stored as local midnight and shown as the same day', () => {
  const ms = dayToMs('2026-03-29');
  expect(ms).toBe(new Date(2026, 2, 29).getTime());
  expect(msToDay(ms)).toBe('2026-03-29');
  expect(dayToMs('')).toBeNull();
});

it('a new entry on the All tab is a risk', () => {
  expect(newEntry('all')).toMatchObject({ kind: 'risk', impact: 3, likelihood: 3, status: 'open' });
  expect(newEntry('issue').kind).toBe('issue');
});
