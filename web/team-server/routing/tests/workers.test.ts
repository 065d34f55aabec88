import { describe, expect, it } from 'vitest';
import { run_pool, slices } from '../workers';

const tick = () => new Promise((r) => setTimeout(r, 1));

describe('run_pool', () => {
  it('runs 20 entries never more than 6 at a time, each once', async () => {
    let inFlight = 0;
    let most = 0;
    const done: number[] = [];
    await run_pool(
      Array.from({ length: 20 }, (_, i) => i),
      async (i) => {
        inFlight += 1;
        most = Math.max(most, inFlight);
        await tick();
        inFlight -= 1;
        done.push(i);
      },
    );
    expect(most).toBe(6);
    expect(done.sort((a, b) => a - b)).toEqual(Array.from({ length: 20 }, (_, i) => i));
  });

  it('rejects with the first failure and starts nothing after it', async () => {
    const started: number[] = [];
    const run = run_pool(
      Array.from({ length: 20 }, (_, i) => i),
      async (i) => {
        started.push(i);
        await tick();
        if (i === 2) throw new Error('no 2');
        if (i === 4) throw new Error('no 4');
      },
    );
    await expect(run).rejects.toThrow('no 2');
    await tick();
    await tick();
    expect(started.length).toBeLessThan(20);
    expect(Math.max(...started)).toBeLessThan(8);
  });

  it('does nothing for an empty list', async () => {
    await expect(run_pool([], async () => {})).resolves.toBeUndefined();
  });
});

describe('slices', () => {
  it.each([
    [0, []],
    [500, [500]],
    [1201, [500, 500, 201]],
  ])('%i entries → slices of %j', (n, sizes) => {
    const list = Array.from({ length: n }, (_, i) => i);
    const parts = slices(list);
    expect(parts.map((p) => p.length)).toEqual(sizes);
    expect(parts.flat()).toEqual(list);
  });
});
