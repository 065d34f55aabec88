import { describe, expect, it } from 'vitest';
import {
  boardDocuments,
  DOCS_CHANGED,
  DOCS_KEY,
  loadDocuments,
  saveDocuments,
  withoutBoard,
} from './store';
import { fixtureDoc } from './testing';

const memory = (initial: string | null, failWrites = false) => {
  const data = new Map<string, string>();
  if (initial !== null) data.set(DOCS_KEY, initial);
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (failWrites) throw new Error('QuotaExceededError');
      data.set(k, v);
    },
  };
};

describe('stored documents', () => {
  it.each([
    ['nothing stored', null],
    ['broken JSON', '{nope'],
    ['not a list', '{"id":"x"}'],
  ])('%s reads as an empty list', (_name, raw) => {
    expect(loadDocuments(memory(raw))).toEqual([]);
  });

  it('round-trips, skips broken records and announces each write', () => {
    const doc = fixtureDoc([{ title: 'A', fields: [] }]);
    const store = memory(JSON.stringify([doc, null, { id: 'x' }]));
    expect(loadDocuments(store)).toEqual([doc]);
    const events = new EventTarget();
    let fired = 0;
    events.addEventListener(DOCS_CHANGED, () => (fired += 1));
    saveDocuments([doc, { ...doc, id: 'doc_2' }], store, events);
    expect(loadDocuments(store).map((d) => d.id)).toEqual(['doc_1', 'doc_2']);
    saveDocuments([], memory(null, true), events);
    expect(fired).toBe(2);
  });

  it('lists a board’s documents newest first and drops a removed board’s', () => {
    const base = fixtureDoc([]);
    const list = [
      { ...base, id: 'old', updatedAt: 1 },
      { ...base, id: 'elsewhere', boardId: 'b2', updatedAt: 5 },
      { ...base, id: 'new', updatedAt: 3 },
    ];
    expect(boardDocuments(list, 'b1').map((d) => d.id)).toEqual(['new', 'old']);
    expect(withoutBoard(list, 'b1').map((d) => d.id)).toEqual(['elsewhere']);
  });
});
