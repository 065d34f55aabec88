// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBoard } from '../../board/board';
import { api } from '../../ipc/ipc';
import { exportReportFlow } from './flow';
import { gatherReport } from './gather';
import { DEFAULT_OPTIONS } from './options';
import { readReports } from './saved';
import { NOW, day, fixtureBundle } from './testing';

const ask = vi.hoisted(() => vi.fn());
const print = vi.hoisted(() => vi.fn());
vi.mock('./ReportDialog', () => ({ askReportOptions: ask }));
vi.mock('./print', () => ({ printPage: print }));

const bundle = fixtureBundle([['plan-a', 'g1', 1, 3, day(4), day(12)]]);
const say = vi.fn();

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  useBoard.setState({ boardId: 'b1', bundle, say });
  for (const m of ['auditLog', 'listBaselines', 'listRaid', 'updateCounts'] as const) {
    vi.spyOn(api, m).mockResolvedValue([]);
  }
  vi.spyOn(api, 'costRollup').mockResolvedValue({});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  ask.mockReset();
  print.mockReset();
  say.mockReset();
});

describe('gathering', () => {
  it('fetches the parts, leaving a part that fails empty', async () => {
    vi.spyOn(api, 'auditLog').mockRejectedValue('That board no longer exists.');
    vi.spyOn(api, 'listBaselines').mockResolvedValue([{ id: 'newest' }, { id: 'older' }]);
    const variance = vi.spyOn(api, 'baselineVariance').mockResolvedValue({ rows: [] });
    vi.spyOn(api, 'listRaid').mockResolvedValue([{ id: 'r1', status: 'open' }]);
    vi.spyOn(api, 'costRollup').mockResolvedValue({ budget: 10, total_cost: 2 });
    vi.spyOn(api, 'updateCounts').mockResolvedValue({ 'plan-a': 1, other: 4 });
    const updates = vi
      .spyOn(api, 'listUpdates')
      .mockResolvedValue([{ body: 'Hi', created_at: 1, author: '' }]);
    const data = await gatherReport(bundle);
    expect(api.auditLog).toHaveBeenCalledWith('b1', 500);
    expect(variance).toHaveBeenCalledWith('newest');
    expect(updates.mock.calls).toEqual([['plan-a']]);
    expect(data).toMatchObject({
      audit: [],
      variance: { rows: [] },
      raid: [{ id: 'r1' }],
      cost: { budget: 10 },
      updates: [{ item_id: 'plan-a', body: 'Hi' }],
    });
  });

  it('reads an empty roll-up as none', async () => {
    expect((await gatherReport(bundle)).cost).toBeNull();
  });
});

describe('the report action', () => {
  it('prints the page, stores a copy and remembers it', async () => {
    ask.mockResolvedValue({ ...DEFAULT_OPTIONS });
    const ref = { name: 'x', rel: 'b1/Alpha report 2026-03-15 1430.html', size: 10, added_at: NOW };
    const save = vi.spyOn(api, 'saveDocument').mockResolvedValue(ref);
    await exportReportFlow({ id: 'b1', name: 'Alpha' }, vi.fn());
    expect(ask.mock.calls[0]![0]).toBe('Alpha');
    const html = print.mock.calls[0]![0] as string;
    expect(html).toContain('<title>Alpha — project plan</title>');
    expect(save).toHaveBeenCalledWith('b1', 'Alpha report 2026-03-15 1430.html', html);
    expect(readReports()).toEqual([
      {
        id: expect.stringMatching(/^rep_/),
        boardId: 'b1',
        title: 'Alpha report',
        kind: 'Project report',
        createdAt: NOW,
        file: ref,
      },
    ]);
    expect(say).toHaveBeenLastCalledWith('Print dialog opened — a copy is saved in Files');
  });

  it('still prints when the copy cannot be stored, and says why', async () => {
    ask.mockResolvedValue({ ...DEFAULT_OPTIONS });
    vi.spyOn(api, 'saveDocument').mockRejectedValue('Could not save “x”: disk full');
    await exportReportFlow({ id: 'b1', name: 'Alpha' }, vi.fn());
    expect(print).toHaveBeenCalledTimes(1);
    expect(readReports()[0]!.file).toBeNull();
    expect(say).toHaveBeenLastCalledWith(
      'Print dialog opened — choose “Save as PDF” (Could not save “x”: disk full)',
    );
  });

  it('does nothing more when the dialog is cancelled', async () => {
    ask.mockResolvedValue(null);
    const save = vi.spyOn(api, 'saveDocument');
    await exportReportFlow({ id: 'b1', name: 'Alpha' }, vi.fn());
    expect(print).not.toHaveBeenCalled();
    expect(save).not.toHaveBeenCalled();
    expect(readReports()).toEqual([]);
  });

  it('opens another board first, and stops when it does not open', async () => {
    const open = vi.fn(async () => {});
    await exportReportFlow({ id: 'b2', name: 'Beta' }, open);
    expect(open).toHaveBeenCalledWith('b2');
    expect(ask).not.toHaveBeenCalled();
  });
});
