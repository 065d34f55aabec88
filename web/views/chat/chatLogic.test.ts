import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normalise_message } from '../../team-server/chat/normalise';
import type { ChatMember } from '../../team-server/chat/chatTypes';
import {
  BLOCK_SEQS,
  RowCache,
  day_label,
  message_rows,
  row_blocks,
  quote_text,
  quoted_messages,
  same_items,
  seen_marker,
  shared_items,
  typing_line,
} from './layout';
import { body_parts, mentions_everyone } from './mentions';
import { start_poller } from './polling';

describe('mentions', () => {
  it.each([
    ['@here please look', true],
    ['please look @here', true],
    ['Please look\n@GROUP', true],
    ['ping @channel.', true],
    ['a@here.com', false],
    ['@hereby', false],
    ['no mention', false],
  ])('%j mentions everyone: %s', (text, want) => {
    expect(mentions_everyone(text)).toBe(want);
  });

  it.each([
    ['hi @Ann Lee, see', [{ id: 'a', name: 'Ann Lee' }], ['hi ', '@Ann Lee', ', see']],
    ['@here now', [], ['@here', ' now']],
    ['mail a@b.com', [], ['mail a@b.com']],
    ['@Bob is not tagged', [{ id: 'a', name: 'Ann' }], ['@Bob is not tagged']],
    ['<b>@ann</b>', [{ id: 'a', name: 'ann' }], ['<b>', '@ann', '</b>']],
  ])('%j splits into %j', (body, mentions, want) => {
    expect(body_parts(body, mentions).map((p) => p.text)).toEqual(want);
  });
});

describe('layout', () => {
  const at = (d: number, h: number, m = 0) => new Date(2026, 2, d, h, m).getTime();
  const msg = (id: string, author: string, created_at: number, extra = {}) =>
    normalise_message({ id, author_id: author, author, created_at, channel_id: 'c', ...extra });

  it('three messages by one author within four minutes show one avatar and name', () => {
    const rows = message_rows(
      [
        msg('1', 'ann', at(10, 9, 0)),
        msg('2', 'ann', at(10, 9, 2)),
        msg('3', 'ann', at(10, 9, 4)),
        msg('4', 'bob', at(10, 9, 5)),
        msg('5', 'bob', at(10, 9, 6), { reply_to: '1' }),
        msg('6', 'bob', at(10, 9, 12)),
        msg('7', 'bob', at(11, 9, 13)),
      ],
      at(11, 12),
    );
    expect(rows.map((r) => r.grouped)).toEqual([false, true, true, false, false, false, false]);
    expect(rows.map((r) => r.day)).toEqual(['Yesterday', null, null, null, null, null, 'Today']);
  });

  it('keeps the rows of unchanged messages and draws a new one the same as a full drawing', () => {
    const list = [
      msg('1', 'ann', at(10, 9, 0)),
      msg('2', 'ann', at(10, 9, 2)),
      msg('3', 'bob', at(11, 9, 0)),
    ];
    const cache = new RowCache();
    const first = cache.rows(list, 0, at(11, 12));
    const grown = [...list, msg('4', 'bob', at(11, 9, 1))];
    const second = cache.rows(grown, 0, at(11, 12));
    expect(second.slice(0, 3).every((r, i) => r === first[i])).toBe(true);
    expect(second).toEqual(message_rows(grown, at(11, 12)));
    // The window moving on: the new first row has no predecessor, so it is drawn afresh.
    const moved = cache.rows(grown.slice(1), 0, at(11, 12));
    expect(moved[0]).not.toBe(second[1]);
    expect(moved).toEqual(message_rows(grown.slice(1), at(11, 12)));
    // A window from the second message on: its first row is still grouped with the one above.
    expect(new RowCache().rows(grown, 1, at(11, 12))).toEqual(
      message_rows(grown, at(11, 12)).slice(1),
    );
    // An edited message is a new object: its row and the next are drawn again.
    const edited = [grown[0], { ...grown[1], author_id: 'bob' }, grown[2], grown[3]];
    expect(cache.rows(edited, 0, at(11, 12))).toEqual(message_rows(edited, at(11, 12)));
    // After midnight "Today" becomes "Yesterday".
    expect(cache.rows(edited, 0, at(12, 1)).map((r) => r.day)).toEqual([
      'Tuesday',
      null,
      'Yesterday',
      null,
    ]);
  });

  it('cuts the rows into blocks by seq that keep their key and rows as messages arrive', () => {
    const list = Array.from({ length: BLOCK_SEQS + 3 }, (_, i) =>
      msg(String(i + 1), 'ann', at(10, 9, i), { seq: i + 1, reply_to: i === 1 ? '1' : null }),
    );
    const cache = new RowCache();
    const rows = cache.rows(list, 0, at(11, 12));
    const quoted = quoted_messages(rows, list);
    const seen = { messageId: list[0].id, members: [] };
    const before = row_blocks(rows, quoted, seen);
    expect(before.map((b) => [b.key, b.rows.length])).toEqual([
      ['0', BLOCK_SEQS - 1],
      ['1', 4],
    ]);
    expect(before[0].quoted[1]).toBe(list[0]);
    expect([before[0].seen, before[1].seen]).toEqual([seen, null]);
    // An arrival changes the last block only.
    const grown = [...list, msg('new', 'ann', at(10, 10), { seq: BLOCK_SEQS + 4 })];
    const after = row_blocks(cache.rows(grown, 0, at(11, 12)), quoted, seen);
    expect(after.map((b) => b.key)).toEqual(['0', '1']);
    expect(same_items(after[0].rows, before[0].rows)).toBe(true);
    expect(same_items(after[1].rows, before[1].rows)).toBe(false);
    // Sequence numbers out of order still give each block its own key.
    const odd = message_rows([list[33], list[0], list[34]]);
    expect(row_blocks(odd, new Map(), null).map((b) => b.key)).toEqual(['1', '0', '1.1']);
  });

  it('finds the quoted messages, those outside the rows too', () => {
    const list = [
      msg('1', 'ann', 1),
      msg('2', 'bob', 2),
      msg('3', 'bob', 3, { reply_to: '1' }),
      msg('4', 'ann', 4, { reply_to: '3' }),
      msg('5', 'ann', 5, { reply_to: 'gone' }),
    ];
    const rows = message_rows(list.slice(2));
    const quoted = quoted_messages(rows, list);
    expect([...quoted.keys()].sort()).toEqual(['1', '3']);
    expect(quoted.get('1')).toBe(list[0]);
    expect(quoted_messages(message_rows(list.slice(0, 2)), list).size).toBe(0);
  });

  it.each([
    [at(15, 1), 'Today'],
    [at(14, 23), 'Yesterday'],
    [at(10, 9), 'Tuesday'],
    [at(8, 9), '8 March 2026'],
  ])('%i is labelled %s', (ts, want) => {
    expect(day_label(ts, at(15, 12))).toBe(want);
  });

  it('quotes the first 90 characters', () => {
    expect(quote_text('x'.repeat(90))).toBe('x'.repeat(90));
    expect(quote_text('x'.repeat(91))).toBe('x'.repeat(90) + '…');
  });

  it("marks the user's last message with those who read it", () => {
    const member = (id: string, seq: number): ChatMember => ({
      id,
      name: id,
      avatar: null,
      role: 'member',
      last_read_seq: seq,
      history_from: 0,
    });
    const list = [
      msg('1', 'me', 1, { seq: 1 }),
      msg('2', 'me', 2, { seq: 2 }),
      msg('3', 'me', 3, { seq: 3, deleted_at: 9 }),
      msg('4', 'ann', 4, { seq: 4 }),
    ];
    const seen = seen_marker(list, [member('me', 4), member('ann', 4), member('bob', 1)], 'me');
    expect(seen?.messageId).toBe('2');
    expect(seen?.members.map((m) => m.id)).toEqual(['ann']);
    expect(seen_marker([list[3]], [], 'me')).toBeNull();
    // Only the drawn messages are looked at: the user's last one is not among them.
    expect(seen_marker(list, [], 'me', 3)).toBeNull();
    expect(seen_marker(list, [], 'me', 1)?.messageId).toBe('2');
  });

  it('lists the last six linked messages not deleted, newest first', () => {
    const link = { board_id: 'b' };
    const list = Array.from({ length: 9 }, (_, i) =>
      msg(String(i), 'ann', i, i === 7 ? { link, deleted_at: 1 } : i === 2 ? {} : { link }),
    );
    expect(shared_items(list).map((m) => m.id)).toEqual(['8', '6', '5', '4', '3', '1']);
    expect(shared_items(list.slice(2, 3))).toEqual([]);
  });

  it.each([
    [['Ann'], 'Ann is typing…'],
    [['Ann', 'Bo'], 'Ann, Bo are typing…'],
    [[], ''],
  ])('%j typing reads %j', (names, want) => {
    expect(typing_line(names)).toBe(want);
  });
});

describe('message polling', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // The waits between runs, with `finds` telling what each run found.
  async function waits(finds: boolean[]): Promise<number[]> {
    const times: number[] = [];
    const start = Date.now();
    let i = 0;
    const poller = start_poller({
      run: async () => {
        times.push(Date.now() - start);
        return finds[i++] ?? false;
      },
    });
    while (times.length < finds.length) {
      await vi.advanceTimersByTimeAsync(500);
    }
    poller.stop();
    return times.map((t, k) => t - (k === 0 ? 0 : times[k - 1]));
  }

  it('waits 3, 6, 12 and 20 s while nothing comes, and 3 s again after a new message', async () => {
    expect(await waits([false, false, false, false, false, true, false, false])).toEqual([
      3000, 6000, 12000, 20000, 20000, 20000, 3000, 6000,
    ]);
  });

  it('a failed run counts as finding nothing; a hidden window does not ask', async () => {
    let hidden = true;
    let runs = 0;
    const poller = start_poller({
      run: async () => {
        runs += 1;
        throw new Error('offline');
      },
      hidden: () => hidden,
    });
    await vi.advanceTimersByTimeAsync(3000 + 6000);
    expect(runs).toBe(0);
    hidden = false;
    await vi.advanceTimersByTimeAsync(12000);
    expect(runs).toBe(1);
    poller.now();
    await vi.advanceTimersByTimeAsync(0);
    expect(runs).toBe(2);
    poller.stop();
  });
});
