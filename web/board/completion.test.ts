import { beforeEach, describe, expect, it } from 'vitest';
import {
  clearTrackingCache,
  chipText,
  completionTest,
  finishingLabelId,
  normaliseTracking,
  percentComplete,
  readTracking,
  trackingKey,
  trackingSource,
  useTrackingStore,
  type TrackingSettings,
} from './completion';
import type { Column } from './types';

const col = (id: string, type: string, labels: string[] | null, ids?: number[]): Column => ({
  id,
  board_id: 'b',
  title: id.toUpperCase(),
  type,
  settings: labels ? { labels: labels.map((text, i) => ({ id: ids?.[i] ?? i, text })) } : {},
  pos: 0,
  width: 100,
  hidden: 0,
});

const working = col('st', 'status', ['Working on it', 'Stuck', 'Done']);
const review = col('rv', 'status', ['Open', 'In review']);
const prio = col('pr', 'priority', ['Low', 'High'], [5, 9]);
const text = col('tx', 'text', null);

describe('trackingSource', () => {
  it.each<[string, TrackingSettings, Column[], [string, number] | null]>([
    [
      'unset takes the first status column with a finishing word',
      { mode: 'unset' },
      [text, review, working],
      ['st', 2],
    ],
    ['unset measures nothing without a finishing word', { mode: 'unset' }, [review], null],
    ['unset ignores priority columns', { mode: 'unset' }, [prio], null],
    [
      'a chosen column without a finishing word counts its last label',
      { mode: 'status', colId: 'rv' },
      [review],
      ['rv', 1],
    ],
    ['an explicit label wins', { mode: 'status', colId: 'st', doneId: 1 }, [working], ['st', 1]],
    ['a priority column can be chosen', { mode: 'status', colId: 'pr' }, [prio], ['pr', 9]],
    ['a deleted column gives no source', { mode: 'status', colId: 'gone' }, [working], null],
    ['a text column cannot be the measure', { mode: 'status', colId: 'tx' }, [text], null],
    ['off measures nothing', { mode: 'off' }, [working], null],
  ])('%s', (_name, settings, columns, want) => {
    const s = trackingSource(settings, columns);
    expect(s ? [s.column.id, s.doneId] : null).toEqual(want);
  });

  it.each([
    [['  DONE!', 'x'], 0],
    [['Closed', 'Completed'], 0],
    [['a', 'Finished'], 1],
    [['Undone', 'b'], 1],
  ])('finishing label of %j is %i', (labels, id) => {
    expect(finishingLabelId(col('c', 'status', labels))).toBe(id);
  });
  it('has no finishing label without labels', () => {
    expect(finishingLabelId(text)).toBeUndefined();
  });
});

describe('percentComplete', () => {
  const source = trackingSource({ mode: 'unset' }, [working]);
  it.each<[string, unknown[], number | null]>([
    ['one of four', [2, 0, 1, null], 25],
    ['one of three rounds', [2, 0, 0], 33],
    ['an object id and a number both count', [{ id: 2 }, 2, '2', 'x'], 75],
    ['no items', [], null],
  ])('%s', (_name, values, want) => {
    const ids = values.map((_, i) => `i${i}`);
    const cell = (itemId: string) => values[Number(itemId.slice(1))];
    expect(percentComplete(ids, cell, source)).toBe(want);
  });
  it('gives nothing without a source or when reading fails', () => {
    expect(percentComplete(['a'], () => 2, null)).toBeNull();
    expect(
      percentComplete(
        ['a'],
        () => {
          throw new Error('x');
        },
        source,
      ),
    ).toBeNull();
  });
});

describe('tracking settings', () => {
  beforeEach(() => {
    const mem = new Map<string, string>();
    globalThis.localStorage = {
      getItem: (k: string) => mem.get(k) ?? null,
      setItem: (k: string, v: string) => void mem.set(k, v),
      removeItem: (k: string) => void mem.delete(k),
    } as Storage;
    clearTrackingCache();
  });

  it.each([
    [
      { mode: 'weird', colId: 3, doneId: '2', hidden: ['g', 4] },
      { mode: 'unset', hidden: ['g'] },
    ],
    [
      { mode: 'status', colId: 'c', doneId: 2 },
      { mode: 'status', colId: 'c', doneId: 2 },
    ],
    ['garbage', { mode: 'unset' }],
  ])('normalises %j', (raw, want) => {
    expect(normaliseTracking(raw)).toEqual(want);
  });

  it('reads what was written after a reload, and an unreadable record as the default', () => {
    const key = trackingKey('b1');
    expect(key).toBe('velora.completion.b1');
    expect(trackingKey(null)).toBe('velora.completion.none');
    const v = useTrackingStore.getState().version;
    useTrackingStore.getState().write(key, { mode: 'off' });
    expect(useTrackingStore.getState().version).toBe(v + 1);
    clearTrackingCache();
    expect(readTracking(key)).toEqual({ mode: 'off' });
    localStorage.setItem(trackingKey('b2'), '{not json');
    expect(readTracking(trackingKey('b2'))).toEqual({ mode: 'unset' });
  });

  it('completionTest is always false without a source', () => {
    useTrackingStore.getState().write(trackingKey('b3'), { mode: 'off' });
    const t = completionTest('b3', [working], () => 2);
    expect(t.source).toBeNull();
    expect(t.test('x')).toBe(false);
    expect(completionTest('b4', [working], () => 2).test('x')).toBe(true);
  });
});

describe('chipText', () => {
  const src = trackingSource({ mode: 'unset' }, [working]);
  it.each<[string, TrackingSettings, Column[], number | null, string, string]>([
    [
      'a measure',
      { mode: 'unset' },
      [working],
      40,
      '40% complete',
      'Share of items set to "Done" in "ST".',
    ],
    [
      'switched off',
      { mode: 'off' },
      [working],
      null,
      'Not tracking',
      'Not tracking — % complete is switched off for this project.',
    ],
    [
      'a status column but no source',
      { mode: 'unset' },
      [review],
      null,
      'Set up % tracking',
      'Choose a Status column and which label means finished.',
    ],
    [
      'no status column',
      { mode: 'unset' },
      [text],
      null,
      'Add a Status column',
      'This project has no Status column yet.',
    ],
  ])('%s', (_n, settings, columns, pct, label, explain) => {
    const source = pct === null ? trackingSource(settings, columns) : src;
    const c = chipText(settings, source, columns, pct);
    expect([c.label, c.explain]).toEqual([label, explain]);
  });
  it('names the column and label that measure', () => {
    expect(chipText({ mode: 'unset' }, src, [working], 100).detail).toBe('tracked by ST = Done');
  });
});
