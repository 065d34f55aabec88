// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  emptyScrumDocument,
  makeScrumId,
  readScrumDocument,
  setScrumSaveHook,
  storyOf,
  writeScrumDocument,
  SCRUM_CHANGED,
  SCRUM_KEY,
} from './document';

const store = (text: string) => localStorage.setItem(SCRUM_KEY, text);

beforeEach(() => {
  localStorage.clear();
  setScrumSaveHook(() => {});
});

describe('reading a stored scrum document', () => {
  it.each([
    ['no stored text', null],
    ['text that is not JSON', '{not json'],
    ['a store that is a list', '[1,2]'],
    ['a store that is a number', '7'],
    ['a board entry that is not an object', JSON.stringify({ b1: 'oops' })],
    ['another board only', JSON.stringify({ b2: { keySeq: 4 } })],
  ])('%s reads as the empty document', (_, text) => {
    if (text !== null) store(text);
    expect(readScrumDocument('b1')).toEqual(emptyScrumDocument());
  });

  it('repairs every part of a damaged document', () => {
    store(
      JSON.stringify({
        b1: {
          stories: {
            i1: { points: 3, state: 'doing', criteria: 'x', invest: { small: true } },
          },
          sprints: [{ id: 's1', name: 'One', wip: [3], dod: 'none' }],
          events: {},
          snaps: null,
          poker: { i1: { itemId: 'i1', votes: 'x', revealed: true } },
          team: 'Ann',
          epics: 5,
          keySeq: 'many',
          dor: { invest: true, points: false },
          anchors: {},
        },
      }),
    );
    const doc = readScrumDocument('b1');
    expect(doc.stories.i1).toMatchObject({
      points: 3,
      state: 'doing',
      sprintId: null,
      criteria: [],
      blocked: false,
      invest: {
        independent: false,
        negotiable: false,
        valuable: false,
        estimable: false,
        small: true,
        testable: false,
      },
    });
    expect(doc.sprints[0]).toMatchObject({ id: 's1', goals: [], wip: {}, dod: [], committed: [] });
    expect(doc.poker.i1).toMatchObject({ votes: [], history: [], round: 1, revealed: true });
    expect([doc.events, doc.snaps, doc.team, doc.epics, doc.anchors]).toEqual([[], [], [], [], []]);
    expect(doc.keySeq).toBe(0);
    expect(doc.dor).toEqual({ points: false, criteria: true, invest: true, unblocked: true });
  });

  it('gives a default story for an item without one and merges a partial one', () => {
    const doc = emptyScrumDocument();
    expect(storyOf(doc, 'nobody')).toMatchObject({ state: 'backlog', points: null, keyNum: null });
    doc.stories.i1 = { points: 5 } as never;
    expect(storyOf(doc, 'i1')).toMatchObject({ points: 5, state: 'backlog', criteria: [] });
  });
});

describe('writing a scrum document', () => {
  it('keeps other boards, announces the change and calls the save hook', () => {
    const saved = vi.fn();
    const changed = vi.fn();
    setScrumSaveHook(saved);
    window.addEventListener(SCRUM_CHANGED, changed);
    const other = { ...emptyScrumDocument(), team: ['Ann'] };
    writeScrumDocument('b2', other);
    const doc = { ...emptyScrumDocument(), keySeq: 9 };
    writeScrumDocument('b1', doc);
    window.removeEventListener(SCRUM_CHANGED, changed);
    expect(readScrumDocument('b1').keySeq).toBe(9);
    expect(readScrumDocument('b2').team).toEqual(['Ann']);
    expect(changed).toHaveBeenCalledTimes(2);
    expect(saved).toHaveBeenLastCalledWith('b1');
  });
});

describe('makeScrumId', () => {
  it.each(['ep', 'sp', 'gl', 'ev', 'an', 'ac'])('%s ids carry the prefix, time and a tail', (p) => {
    const id = makeScrumId(p, 1_700_000_000_000);
    expect(id).toMatch(new RegExp(`^${p}_${(1_700_000_000_000).toString(36)}_[0-9a-z]{6}$`));
  });

  it('makes distinct ids in the same millisecond', () => {
    const ids = new Set(Array.from({ length: 50 }, () => makeScrumId('sp', 1)));
    expect(ids.size).toBe(50);
  });
});
