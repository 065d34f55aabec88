// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../../ipc/ipc';
import {
  REPORTS_EVENT,
  REPORTS_KEY,
  addReport,
  deleteReport,
  dropBoardReports,
  newReportId,
  readReports,
  reportsOf,
  type SavedReport,
} from './saved';

const report = (
  id: string,
  boardId: string,
  createdAt: number,
  rel: string | null = null,
): SavedReport => ({
  id,
  boardId,
  title: `${boardId} report`,
  kind: 'Project report',
  createdAt,
  file: rel ? { name: rel, rel, size: 1, added_at: createdAt } : null,
});

let events = 0;
const count = () => (events += 1);

beforeEach(() => {
  localStorage.clear();
  events = 0;
  window.addEventListener(REPORTS_EVENT, count);
});
afterEach(() => {
  window.removeEventListener(REPORTS_EVENT, count);
  vi.restoreAllMocks();
});

describe('saved reports', () => {
  it('makes ids from the time and six random characters', () => {
    const now = Date.UTC(2026, 2, 15);
    expect(newReportId(now)).toMatch(new RegExp(`^rep_${now.toString(36)}_[0-9a-z]{6}$`));
  });

  it('lists a board’s reports newest first and tells the window of each write', () => {
    addReport(report('a', 'b1', 100));
    addReport(report('b', 'b2', 300));
    addReport(report('c', 'b1', 200));
    expect(reportsOf('b1').map((r) => r.id)).toEqual(['c', 'a']);
    expect(events).toBe(3);
  });

  it.each([
    ['broken JSON', '{nope'],
    ['not a list', '{"id":"x"}'],
    ['entries without ids', '[1,null,{"boardId":"b1"}]'],
  ])('reads %s as no reports', (_name, raw) => {
    localStorage.setItem(REPORTS_KEY, raw);
    expect(readReports()).toEqual([]);
  });

  it('removes the stored copy before the entry, and drops the entry even when that fails', async () => {
    addReport(report('a', 'b1', 1, 'b1/a.html'));
    addReport(report('b', 'b1', 2, 'b1/b.html'));
    const remove = vi.spyOn(api, 'removeAttachment').mockImplementation(async (rel) => {
      expect(readReports().some((r) => r.file?.rel === rel)).toBe(true);
      if (rel === 'b1/b.html') throw new Error('That file is already gone.');
      return null;
    });
    await deleteReport('a');
    await deleteReport('b');
    expect(remove.mock.calls).toEqual([['b1/a.html'], ['b1/b.html']]);
    expect(readReports()).toEqual([]);
  });

  it('forgets a deleted board’s reports but leaves their files', () => {
    const remove = vi.spyOn(api, 'removeAttachment');
    addReport(report('a', 'b1', 1, 'b1/a.html'));
    addReport(report('b', 'b2', 2, 'b2/b.html'));
    dropBoardReports('b1');
    expect(readReports().map((r) => r.id)).toEqual(['b']);
    expect(remove).not.toHaveBeenCalled();
  });
});
