// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../board/board';
import { api } from '../ipc/ipc';
import { mark_reachable, mark_unreachable } from '../team-server/reachability';
import { firedCount, startAutomationPoller } from './automationPoller';

describe('firedCount', () => {
  it.each([
    [4, 4],
    [{ fired: ['a', 'b'], notifications: [], errors: [] }, 2],
    [{ fired: 3 }, 3],
    [{ fired: 'x' }, 0],
    [null, 0],
    ['5', 0],
    [Number.NaN, 0],
  ])('%j counts %i', (answer, n) => {
    expect(firedCount(answer)).toBe(n);
  });
});

describe('the automation poller', () => {
  const loadBoard = vi.fn(async () => {});
  const say = vi.fn();
  let stop: (() => void) | null = null;

  beforeEach(() => {
    vi.useFakeTimers();
    useBoard.setState({ boardId: 'open', loadBoard, say });
    vi.spyOn(api, 'listBoards').mockResolvedValue([
      { id: 'open', archived: 0 },
      { id: 'old', archived: 1 },
      { id: 'other', archived: 0 },
    ]);
  });

  afterEach(() => {
    stop?.();
    stop = null;
    vi.restoreAllMocks();
    vi.useRealTimers();
    loadBoard.mockClear();
    say.mockClear();
  });

  it('runs both commands for every live board after start, then reloads and counts', async () => {
    const time = vi
      .spyOn(api, 'runTimeAutomations')
      .mockResolvedValue({ fired: ['a'], notifications: [], errors: [] });
    const date = vi.spyOn(api, 'runDateAutomations').mockResolvedValue(1);
    stop = startAutomationPoller();
    await vi.advanceTimersByTimeAsync(2_499);
    expect(time).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(time.mock.calls).toEqual([['open'], ['other']]);
    expect(date.mock.calls).toEqual([['open'], ['other']]);
    expect(loadBoard).toHaveBeenCalledWith('open');
    expect(say).toHaveBeenCalledWith('4 automations ran');
  });

  it('says nothing when nothing fired or every run failed, and polls the open board each minute', async () => {
    const time = vi.spyOn(api, 'runTimeAutomations').mockRejectedValue('database is locked');
    vi.spyOn(api, 'runDateAutomations').mockResolvedValue(0);
    stop = startAutomationPoller();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(time.mock.calls).toEqual([['open'], ['other'], ['open']]);
    expect(say).not.toHaveBeenCalled();
    expect(loadBoard).not.toHaveBeenCalled();
  });

  it('drops a pass asked for while one runs, and shows nothing once stopped', async () => {
    let finish: (v: unknown) => void = () => {};
    const time = vi
      .spyOn(api, 'runTimeAutomations')
      .mockImplementation(() => new Promise((ok) => (finish = ok)));
    vi.spyOn(api, 'runDateAutomations').mockResolvedValue(2);
    stop = startAutomationPoller();
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(time).toHaveBeenCalledTimes(1);
    stop();
    finish({ fired: ['late'] });
    await vi.advanceTimersByTimeAsync(0);
    expect(say).not.toHaveBeenCalled();
  });

  it('says "1 automation ran" for one firing', async () => {
    vi.spyOn(api, 'runTimeAutomations').mockResolvedValue({ fired: [] });
    vi.spyOn(api, 'runDateAutomations').mockResolvedValue(1);
    useBoard.setState({ boardId: 'open' });
    stop = startAutomationPoller();
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(say).toHaveBeenCalledWith('1 automation ran');
  });

  it('signed in and offline, runs nothing and says nothing', async () => {
    localStorage.setItem('velora.server.token', 'tok');
    mark_unreachable('down', true);
    const time = vi.spyOn(api, 'runTimeAutomations').mockResolvedValue(1);
    const date = vi.spyOn(api, 'runDateAutomations').mockResolvedValue(1);
    try {
      stop = startAutomationPoller();
      window.dispatchEvent(new Event('focus'));
      await vi.advanceTimersByTimeAsync(60_000);
      expect([time.mock.calls, date.mock.calls, say.mock.calls]).toEqual([[], [], []]);
    } finally {
      localStorage.removeItem('velora.server.token');
      mark_reachable();
    }
  });
});
