import { describe, expect, it } from 'vitest';
import { boardRecord, column, emptyBundle, item } from '../../board/testing/fakeApi';
import {
  ageText,
  counterText,
  fileIcon,
  filterAttachments,
  itemAttachments,
  pillClass,
  present,
  projectFilesOf,
  sizeText,
  storedFilesOf,
} from './fileList';

const NOW = Date.UTC(2026, 11, 14, 12);
const MIN = 60_000;

describe('sizes, ages and icons', () => {
  it.each([
    [0, ''],
    [undefined, ''],
    [512, '512 B'],
    [1536, '2 KB'],
    [1_572_864, '1.5 MB'],
  ])('%s bytes read as "%s"', (size, text) => expect(sizeText(size)).toBe(text));

  it.each([
    [undefined, ''],
    [NOW - 30_000, '1m'],
    [NOW - 29 * MIN, '29m'],
    [NOW - 90 * MIN, '2h'],
    [NOW - 3 * 24 * 60 * MIN, '3d'],
    [NOW - 20 * 24 * 60 * MIN, '3w'],
  ])('added at %s reads as "%s"', (at, text) => expect(ageText(at, NOW)).toBe(text));

  it.each([
    ['Plan.PDF', '📕'],
    ['photo.jpeg', '🖼'],
    ['sheet.csv', '📊'],
    ['notes.md', '📄'],
    ['deck.pptx', '📙'],
    ['backup.tar.gz', '🗜'],
    ['clip.mkv', '🎬'],
    ['song.m4a', '🎵'],
    ['README', '📎'],
    ['archive.velora', '📎'],
  ])('%s gets %s', (name, icon) => expect(fileIcon(name)).toBe(icon));

  it('names the document pill class by the status', () => {
    expect(pillClass('For  approval')).toBe('doc-pill s-for-approval');
  });
});

function board() {
  const b = emptyBundle(boardRecord('b1', 'Alpha'));
  b.columns = [
    column('files', 'files', 0, { title: 'Files' }),
    column('more', 'files', 1, { title: 'More' }),
    column('txt', 'text', 2, { title: 'Text' }),
  ];
  b.items = [
    item('planning', 'g1', 0, { name: 'Planning' }),
    item('planb', 'g1', 1, { name: 'Plan B' }),
    item('sub', 'g1', 0, { name: 'Costs', parent_id: 'planb' }),
    item('other', 'g1', 2, { name: 'Other' }),
    item('gone', 'g1', 3, { name: 'Gone', deleted_at: 1 }),
  ];
  const f = (name: string, added_at?: number) => ({ name, rel: `b1/${name}`, size: 100, added_at });
  b.cells = [
    { item_id: 'other', column_id: 'files', value: { files: [f('Plan.pdf', 3), f('old.txt')] } },
    { item_id: 'planning', column_id: 'more', value: { files: [f('a.png', 5)] } },
    { item_id: 'sub', column_id: 'files', value: { files: [f('sheet.xlsx', 4)] } },
    { item_id: 'gone', column_id: 'files', value: { files: [f('deleted.pdf', 9)] } },
    { item_id: 'other', column_id: 'txt', value: { files: [f('not-a-files-column.pdf', 9)] } },
    { item_id: 'planb', column_id: 'files', value: 'broken' },
  ];
  return b;
}

describe('item attachments', () => {
  it('gathers files columns of live items, newest first, with the parent of a sub-item', () => {
    const list = itemAttachments(board());
    expect(list.map((a) => [a.name, a.item.name, a.column, a.parentName])).toEqual([
      ['a.png', 'Planning', 'More', null],
      ['sheet.xlsx', 'Costs', 'Files', 'Plan B'],
      ['Plan.pdf', 'Other', 'Files', null],
      ['old.txt', 'Other', 'Files', null],
    ]);
  });

  it("adds the files of live items' updates and leaves out every file gone from the store", () => {
    const up = (name: string, item_id: unknown, added_at = 6) => ({
      name,
      rel: `b1/${name}`,
      size: 10,
      added_at,
      item_id,
    });
    const stored = storedFilesOf('b1', {
      updates: [up('minutes.docx', 'sub', 7), up('binned.pdf', 'gone'), up('odd', 3), 'junk'],
      missing: ['b1/old.txt', 'b1/a.png', 5],
    });
    expect(stored.missing).toEqual(new Set(['b1/old.txt', 'b1/a.png']));
    const list = present(itemAttachments(board(), stored.updates), stored.missing);
    expect(list.map((a) => [a.name, a.item.name, a.column, a.parentName])).toEqual([
      ['minutes.docx', 'Costs', 'Updates', 'Plan B'],
      ['sheet.xlsx', 'Costs', 'Files', 'Plan B'],
      ['Plan.pdf', 'Other', 'Files', null],
    ]);
    expect(storedFilesOf('b1', null)).toEqual({ boardId: 'b1', updates: [], missing: new Set() });
  });

  it('finds a search in the file name, the item name or the parent item name', () => {
    const all = itemAttachments(board());
    const shown = filterAttachments(all, '  PLAN ');
    expect(shown.map((a) => a.name)).toEqual(['a.png', 'sheet.xlsx', 'Plan.pdf']);
    expect(counterText(shown, all)).toBe('3 of 4');
    expect(counterText(all, all)).toBe('4 files · 400 B');
    expect(filterAttachments(all, 'nothing')).toEqual([]);
  });

  it('keeps only well-formed project files from the view settings', () => {
    const good = { name: 'a.txt', rel: 'b1/x_a.txt', size: 3, added_at: 1 };
    expect(projectFilesOf({ projectFiles: [good, null, { name: 'no rel' }, 'text'] })).toEqual([
      good,
    ]);
    expect(projectFilesOf({ projectFiles: 'nope' })).toEqual([]);
    expect(projectFilesOf({})).toEqual([]);
  });
});
