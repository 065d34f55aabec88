import { describe, expect, it } from 'vitest';
import { server_time_ms } from '../../team-server/forumRecords';
import type { ServerUser } from '../../team-server/serverUser';
import {
  author_name,
  category_of,
  distinct_options,
  forum_rights,
  new_thread_problem,
  next_vote,
  pill_text_colour,
  poll_choice,
  poll_share,
  preview_text,
  relative_time,
  shown_score,
} from './logic';

describe('category pills', () => {
  it.each([
    ['#56C271', '#56C271'], // light enough: kept
    ['#F59E0B', '#F59E0B'],
    ['#6366F1', '#A9ABF7'], // dark: each channel 45 % of the way to 255
    ['#0EA5E9', '#0EA5E9'],
    ['#000000', '#737373'],
    ['#64748B', '#AAB3BF'],
  ])('%s is written in %s', (colour, text) => {
    expect(pill_text_colour(colour)).toBe(text);
  });

  it.each([
    ['help', 'Help & questions', '#F59E0B'],
    ['random', 'random', '#64748B'],
    ['', 'General', '#64748B'],
  ])('category %j reads %s in %s', (key, label, colour) => {
    expect(category_of(key)).toMatchObject({ label, colour });
  });
});

describe('new thread checks', () => {
  it.each([
    [['Yes', 'yes', 'No'], 2, ''],
    [['Yes', ' YES ', ''], 1, 'A poll needs at least two different options.'],
    [[...'abcdefghij'], 10, ''],
    [[...'abcdefghijk'], 11, 'A poll can have at most 10 options.'],
  ])('poll options %j count as %i', (options, n, problem) => {
    expect(distinct_options(options)).toHaveLength(n);
    expect(new_thread_problem('T', 'body', true, options)).toBe(problem);
  });

  it('asks for a title and a first post before the poll, and ignores a poll that is off', () => {
    expect(new_thread_problem(' ', 'x', true, [])).toBe('Give the thread a title.');
    expect(new_thread_problem('T', '  ', true, [])).toBe('Write the first post.');
    expect(new_thread_problem('T', 'x', false, [])).toBe('');
  });
});

describe('votes and polls', () => {
  it.each([
    [0, 1, 1, 5, 6],
    [1, 1, 0, 6, 5], // the arrow already chosen: the vote is taken back
    [1, -1, -1, 6, 4],
    [-1, -1, 0, 4, 5],
  ])('vote %i, click %i → send %i; score %i shows %i', (current, click, sent, score, shown) => {
    const value = next_vote(current, click as 1 | -1);
    expect(value).toBe(sent);
    expect(shown_score(score, current, value)).toBe(shown);
  });

  it.each([
    [[], 'a', false, ['a']],
    [['a'], 'a', false, []],
    [['a'], 'b', false, ['b']],
    [['a'], 'b', true, ['a', 'b']],
    [['a', 'b'], 'a', true, ['b']],
  ])('choices %j, click %s (multi %s) → %j', (chosen, option, multi, after) => {
    expect(poll_choice(chosen, option, multi)).toEqual(after);
  });

  it.each([
    [1, 3, [1, 2], 33],
    [2, 0, [2, 0], 100], // no voter count: the largest option counts
    [0, 0, [0, 0], 0],
  ])('%i votes of %i voters share %i%%', (votes, voters, all, share) => {
    expect(poll_share(votes, voters, all)).toBe(share);
  });
});

describe('times and previews', () => {
  it('takes a server time below 10^12 as seconds', () => {
    expect(new Date(server_time_ms(1_700_000_000)).getUTCFullYear()).toBe(2023);
    expect(server_time_ms(1_700_000_000_000)).toBe(1_700_000_000_000);
  });

  const now = Date.UTC(2024, 5, 20, 12, 0, 0);
  it.each([
    [59_000, 'just now'],
    [60_000, '1 min ago'],
    [3_599_000, '59 min ago'],
    [3_600_000, '1h ago'],
    [86_400_000, '1d ago'],
    [7 * 86_400_000, '13 Jun'],
  ])('%i ms ago reads %s', (ago, text) => {
    expect(relative_time(now - ago, now)).toBe(text);
  });

  it.each([
    ['<img src=x onerror=alert(1)>Hello &amp; welcome', 'Hello & welcome'],
    ['Plain  \n text <b', 'Plain text'],
    ['x'.repeat(240), 'x'.repeat(240) + '…'],
  ])('preview %j reads %j', (preview, text) => {
    expect(preview_text(preview)).toBe(text);
  });
});

describe('names and rights', () => {
  const me = { id: 'u1', name: '', email: 'sam.lee@example.test' } as ServerUser;
  const people = new Map([['u2', 'Ada Jones']]);
  it.each([
    ['', 'Former member'],
    ['u1', 'sam.lee'],
    ['local', 'You'],
    ['localabc', 'You'],
    ['u2', 'Ada Jones'],
    ['u9', 'Colleague'],
  ])('author %j reads %s', (id, name) => {
    expect(author_name(id, people, me)).toBe(name);
  });

  it.each([
    [null, false, true],
    [{ forum_who_can_post: 'admins' }, false, false],
    [{ forum_who_can_post: 'admins', can_edit: true }, false, true],
    [{ forum_enabled: false, can_edit: true }, true, false],
  ])('policy %j: off %s, may start threads %s', (policy, off, canStart) => {
    expect(forum_rights(policy)).toEqual({ off, canStart });
  });
});
