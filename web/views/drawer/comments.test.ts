import { describe, expect, it } from 'vitest';
import type { ItemComment } from '../../team-server/chat/chatApi';
import { blockedPrompt, highlightPieces, threads } from './comments';

describe('highlightPieces', () => {
  it('takes the longer name where two start together', () => {
    expect(highlightPieces('Hi @Ann Lee and @Ann.', ['Ann', 'Ann Lee'])).toEqual([
      { text: 'Hi ', mention: false },
      { text: '@Ann Lee', mention: true },
      { text: ' and ', mention: false },
      { text: '@Ann', mention: true },
      { text: '.', mention: false },
    ]);
  });
  it('keeps markup as plain text', () => {
    expect(highlightPieces('<b>@Bo</b>', ['Bo'])).toEqual([
      { text: '<b>', mention: false },
      { text: '@Bo', mention: true },
      { text: '</b>', mention: false },
    ]);
  });
  it('stops at 200 pieces', () => {
    const body = '@A '.repeat(300);
    const pieces = highlightPieces(body, ['A']);
    expect(pieces.length).toBeLessThanOrEqual(200);
    expect(pieces.map((p) => p.text).join('')).toBe(body);
  });
});

describe('threads and the blocked prompt', () => {
  const c = (id: string, parent: string | null): ItemComment => ({
    id,
    parent_id: parent,
    author: 'A',
    body: id,
    mentions: [],
    created_at: 0,
    edited_at: null,
    resolved_at: null,
    deleted_at: null,
  });
  it('puts replies under their thread', () => {
    const t = threads([c('a', null), c('b', null), c('r', 'a')]);
    expect(t.map((x) => [x.top.id, x.replies.map((r) => r.id)])).toEqual([
      ['a', ['r']],
      ['b', []],
    ]);
  });
  it('words one and many', () => {
    expect(blockedPrompt([{ id: '1', name: 'Vi' }])).toEqual({
      title: 'Vi cannot see this project',
      body: 'Vi was tagged but not notified, because they do not have access to this board. Invite them as a viewer?',
    });
    expect(
      blockedPrompt([
        { id: '1', name: 'Vi' },
        { id: '2', name: 'Al' },
      ]).title,
    ).toBe('2 people cannot see this project');
  });
});
