import { expect, it } from 'vitest';
import { boardReports, deleteReport, REPORTS_CHANGED, REPORTS_KEY } from './reports';

function memory(text: string | null) {
  const data = new Map<string, string>();
  if (text !== null) data.set(REPORTS_KEY, text);
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
  };
}

const r = (id: string, boardId: string, createdAt: number) => ({
  id,
  boardId,
  title: id,
  kind: 'Status',
  createdAt,
  file: null,
});

it('lists the board’s reports newest first and reads broken storage as none', () => {
  const s = memory(JSON.stringify([r('a', 'b1', 1), r('b', 'b2', 5), r('c', 'b1', 3), 'junk']));
  expect(boardReports('b1', s).map((x) => x.id)).toEqual(['c', 'a']);
  expect(boardReports('b1', memory('{not json'))).toEqual([]);
  expect(boardReports('b1', memory(null))).toEqual([]);
});

it('deletes one report, keeps every other entry as stored and tells open views', () => {
  const s = memory(JSON.stringify([r('a', 'b1', 1), 'junk', r('c', 'b1', 3)]));
  const events = new EventTarget();
  let told = 0;
  events.addEventListener(REPORTS_CHANGED, () => (told += 1));
  deleteReport('a', s, events);
  expect(JSON.parse(s.data.get(REPORTS_KEY)!)).toEqual(['junk', r('c', 'b1', 3)]);
  expect(told).toBe(1);
});
