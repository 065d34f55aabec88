import { describe, expect, it } from 'vitest';
import { single_flight } from '../singleFlight';

// A run that ends when the test says so.
function gated() {
  const ends: (() => void)[] = [];
  let runs = 0;
  const run = () =>
    new Promise<void>((resolve) => {
      runs += 1;
      ends.push(resolve);
    });
  const finish = async () => {
    ends.shift()?.();
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { run, finish, runs: () => runs };
}

describe('single flight', () => {
  it.each([
    ['one call', 1, 1],
    ['a burst while the first runs', 50, 2],
  ])('%s: %i calls give %i runs', async (_name, calls, runs) => {
    const g = gated();
    const call = single_flight(g.run);
    const done = Array.from({ length: calls }, () => call());
    await g.finish();
    await g.finish();
    await Promise.all(done);
    expect(g.runs()).toBe(runs);
  });

  it('a call after the runs ended starts a new one, and a failed run does not block the next', async () => {
    let fail = true;
    let runs = 0;
    const call = single_flight(async () => {
      runs += 1;
      if (fail) throw new Error('down');
    });
    await expect(call()).rejects.toThrow('down');
    fail = false;
    await call();
    await call();
    expect(runs).toBe(3);
  });
});
