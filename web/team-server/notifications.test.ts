import { describe, expect, it } from 'vitest';
import {
  bellBadge,
  gather,
  noteEntry,
  PingTracker,
  relativeTime,
  type PanelEntry,
} from './notifications';
import { serverReply } from '../tests/replies';

const entry = (key: string, at: number, unread = true): PanelEntry => ({
  key,
  id: key,
  kind: 'note',
  title: key,
  excerpt: '',
  at,
  unread,
});

describe('PingTracker', () => {
  it('pings nothing on the first load, then once for the newest of the new unread', () => {
    const t = new PingTracker();
    expect(t.next([entry('a', 1), entry('b', 2)])).toBeNull();
    const next = [entry('a', 1), entry('b', 2), entry('c', 5), entry('d', 9), entry('e', 7)];
    expect(t.next(next)?.key).toBe('d');
    expect(t.next(next)).toBeNull();
    // A read entry never pings.
    expect(t.next([...next, entry('f', 20, false)])).toBeNull();
  });
});

describe('entries', () => {
  it('turns a task body into a task id with no excerpt, and text stays text', () => {
    const e = noteEntry({
      id: 'n1',
      kind: 'task_assigned',
      title: '<b>Ann</b> sent you a task',
      body: 'task:t9',
      created_at: 100,
    });
    expect(e).toMatchObject({
      key: 'n:n1',
      taskId: 't9',
      excerpt: '',
      title: '<b>Ann</b> sent you a task',
      at: 100_000,
    });
    expect(noteEntry({ id: 'n2', body: 'Hello', created_at: 2e12, read_at: 1 })).toMatchObject({
      title: 'Notification',
      excerpt: 'Hello',
      unread: false,
    });
  });
  it('gathers the three sources newest first with their titles', () => {
    const list = gather(
      [
        {
          id: 'c',
          author_name: 'Bo',
          channel_kind: 'group',
          channel_name: 'ops',
          created_at: 3e12,
        },
      ],
      [{ id: 'k', item_name: 'Kick-off', created_at: 2e12 }],
      [{ id: 'n', title: 'T', created_at: 4e12 }],
    );
    expect(list.map((e) => [e.key, e.title])).toEqual([
      ['n:n', 'T'],
      ['c:c', 'Bo mentioned you in #ops'],
      ['k:k', 'You were mentioned on Kick-off'],
    ]);
  });
});

describe("entries from the server's own replies", () => {
  it('reads a mention read before the last load as read, and a later one as unread', () => {
    const chat = serverReply('chat-mentions').mentions;
    const comments = serverReply('comment-mentions').mentions;
    const notes = serverReply('notifications').items;
    const list = gather(chat, comments, notes);
    expect(list.filter((e) => e.kind === 'chat').map((e) => [e.excerpt, e.unread])).toEqual([
      ['@Owner User and the slates came', true],
      ['@Owner User the scaffold is up', false],
    ]);
    expect(list.find((e) => e.kind === 'chat')).toMatchObject({
      title: 'Editor User mentioned you in #site',
      channelId: chat[0].channel_id,
    });
    expect(list.find((e) => e.kind === 'comment')).toMatchObject({
      title: 'You were mentioned on Slates · Roof repair',
      unread: true,
      boardId: comments[0].board_id,
      itemId: comments[0].item_id,
    });
    expect(list.find((e) => e.noteKind === 'task_assigned')?.taskId).toBeTruthy();
  });
});

describe('bellBadge and relativeTime', () => {
  it.each([
    [0, ''],
    [7, '7'],
    [99, '99'],
    [100, '99+'],
  ])('%i reads %j', (n, want) => expect(bellBadge(n)).toBe(want));
  it.each([
    [30_000, 'just now'],
    [5 * 60_000, '5m ago'],
    [3 * 3_600_000, '3h ago'],
    [2 * 86_400_000, '2d ago'],
  ])('%i ms ago reads %j', (ago, want) => expect(relativeTime(1e12 - ago, 1e12)).toBe(want));
});
