// @vitest-environment jsdom
import { afterEach, expect, it, vi } from 'vitest';
import { loadDocuments, saveDocuments } from '../../documents/store';
import { fixtureDoc } from '../../documents/testing';
import { api } from '../../ipc/ipc';
import { REPORTS_KEY } from '../report/saved';
import { forgetBoardDocuments } from './docActions';

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

it('drops a removed board’s documents and reports and leaves their files alone', () => {
  const file = { name: 'a.html', rel: 'b1/a.html', size: 1, added_at: 1 };
  saveDocuments([
    { ...fixtureDoc([]), id: 'd1', file },
    { ...fixtureDoc([]), id: 'd2', boardId: 'b2' },
  ]);
  localStorage.setItem(
    REPORTS_KEY,
    JSON.stringify([
      { id: 'r1', boardId: 'b1', title: 'R', kind: 'Status', createdAt: 1, file },
      { id: 'r2', boardId: 'b2', title: 'S', kind: 'Status', createdAt: 1, file: null },
    ]),
  );
  const remove = vi.spyOn(api, 'removeAttachment');
  forgetBoardDocuments('b1');
  expect(loadDocuments().map((d) => d.id)).toEqual(['d2']);
  expect(JSON.parse(localStorage.getItem(REPORTS_KEY)!).map((r: { id: string }) => r.id)).toEqual([
    'r2',
  ]);
  expect(remove).not.toHaveBeenCalled();
});
