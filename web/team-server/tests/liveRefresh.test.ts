// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { start_live_refresh } from '../liveRefresh';

let hidden = false;
let stop: () => void = () => {};

beforeEach(() => {
  vi.useFakeTimers();
  hidden = false;
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() =>
    hidden ? 'hidden' : 'visible',
  );
});

afterEach(() => {
  stop();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('live_refresh', () => {
  it('runs every interval while visible, and at once when the page shows again', async () => {
    const cb = vi.fn();
    stop = start_live_refresh(cb, 1000);
    await vi.advanceTimersByTimeAsync(2000);
    expect(cb).toHaveBeenCalledTimes(2);
    hidden = true;
    await vi.advanceTimersByTimeAsync(5000);
    expect(cb).toHaveBeenCalledTimes(2);
    hidden = false;
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(cb).toHaveBeenCalledTimes(3);
  });

  it.each(['online', 'velora:server-changed', 'velora:friends-changed'])(
    'runs at once on %s',
    async (name) => {
      const cb = vi.fn();
      stop = start_live_refresh(cb);
      window.dispatchEvent(new Event(name));
      await vi.advanceTimersByTimeAsync(0);
      expect(cb).toHaveBeenCalledTimes(1);
    },
  );

  it('never overlaps a run, survives a failure and stops for good', async () => {
    let finish: () => void = () => {};
    const cb = vi.fn(
      () => new Promise<void>((_r, reject) => (finish = () => reject(new Error('x')))),
    );
    stop = start_live_refresh(cb, 1000);
    await vi.advanceTimersByTimeAsync(3000);
    window.dispatchEvent(new Event('online'));
    expect(cb).toHaveBeenCalledTimes(1);
    finish();
    await vi.advanceTimersByTimeAsync(1000);
    expect(cb).toHaveBeenCalledTimes(2);
    stop();
    finish();
    await vi.advanceTimersByTimeAsync(5000);
    window.dispatchEvent(new Event('online'));
    expect(cb).toHaveBeenCalledTimes(2);
  });
});
