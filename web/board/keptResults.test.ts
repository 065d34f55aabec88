import { describe, expect, it } from 'vitest';
import { KeptResults } from './keptResults';

// Each step: set "k=v" or get "k"; the keys kept after all steps, oldest-used first.
describe('kept results', () => {
  it.each([
    ['fills up to its limit', ['a=1', 'b=2', 'c=3'], ['a', 'b', 'c']],
    ['pushes out the oldest beyond it', ['a=1', 'b=2', 'c=3', 'd=4'], ['b', 'c', 'd']],
    ['keeps one read again', ['a=1', 'b=2', 'c=3', 'a', 'd=4'], ['c', 'a', 'd']],
    ['a miss moves nothing', ['a=1', 'b=2', 'c=3', 'x', 'd=4'], ['b', 'c', 'd']],
    ['setting a kept key again takes no room', ['a=1', 'b=2', 'a=9', 'c=3'], ['b', 'a', 'c']],
  ])('%s', (_name, steps, kept) => {
    const store = new KeptResults(3);
    const order: string[] = [];
    for (const step of steps) {
      const [key, value] = step.split('=');
      if (value !== undefined) store.set(key, value);
      else store.get(key);
    }
    for (const key of ['a', 'b', 'c', 'd', 'x']) if (store.get(key) !== undefined) order.push(key);
    expect(order.sort()).toEqual([...kept].sort());
    expect(store.size).toBe(kept.length);
  });

  it('answers the value last set', () => {
    const store = new KeptResults(2);
    expect(store.set('a', '1')).toBe('1');
    store.set('a', '2');
    expect(store.get('a')).toBe('2');
    expect(store.get('b')).toBeUndefined();
  });
});
