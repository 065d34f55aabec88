// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  NEXA_CHANGED,
  create_thread,
  delete_reply,
  edit_reply,
  edit_thread,
  list_threads,
  moderate_thread,
  open_thread,
  reply_to_thread,
  set_forum_moderator,
  thread_list_path,
  vote,
  vote_poll,
} from '../forum';
import { reset_reachability } from '../reachability';
import { install_fake_fetch, type FakeRequest } from './fakeFetch';

let changes = 0;
const count = () => (changes += 1);

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  changes = 0;
  window.addEventListener(NEXA_CHANGED, count);
});
afterEach(() => {
  window.removeEventListener(NEXA_CHANGED, count);
  vi.unstubAllGlobals();
});

describe('signed in', () => {
  let calls: FakeRequest[] = [];
  beforeEach(() => {
    localStorage.setItem('velora.server.token', 'tok');
    calls = install_fake_fetch((req) =>
      req.method === 'POST' && req.path === '/api/nexa/threads'
        ? { body: { id: 'n1' } }
        : { body: { ok: true, score: 2 } },
    );
  });

  it.each([
    ['all', 'new', '/api/nexa/threads'],
    ['all', 'top', '/api/nexa/threads?sort=top'],
    ['help', 'new', '/api/nexa/threads?category=help'],
    ['help', 'top', '/api/nexa/threads?category=help&sort=top'],
  ] as const)('lists %s by %s from %s', (category, sort, path) => {
    expect(thread_list_path(category, sort)).toBe(path);
  });

  it('sends trimmed fields, a poll only when an option is filled, and encoded ids', async () => {
    await create_thread({
      title: ' Hi ',
      body: ' <p>x</p> ',
      category: '',
      poll: { multi: false, options: [' ', ''] },
    });
    await create_thread({
      title: 'T',
      body: 'b',
      category: 'help',
      poll: { multi: true, options: [' Yes ', '', 'No'] },
    });
    await reply_to_thread('a/b?c', ' hi ');
    await edit_thread('a/b?c', undefined, ' new ');
    await edit_reply('a/b?c', 'p 1', 'fixed');
    await delete_reply('a/b?c', 'p 1');
    await moderate_thread('a/b?c', { locked: true });
    expect(await vote('post', 'p 1', -1)).toEqual({ score: 2, my_vote: 0 });
    expect(calls.map((c) => [c.method, c.path, c.body])).toEqual([
      ['POST', '/api/nexa/threads', { title: 'Hi', body: '<p>x</p>', category: 'general' }],
      [
        'POST',
        '/api/nexa/threads',
        { title: 'T', body: 'b', category: 'help', poll: { multi: true, options: ['Yes', 'No'] } },
      ],
      ['POST', '/api/nexa/threads/a%2Fb%3Fc/posts', { body: 'hi' }],
      ['PATCH', '/api/nexa/threads/a%2Fb%3Fc', { body: 'new' }],
      ['PATCH', '/api/nexa/posts/p%201', { body: 'fixed' }],
      ['DELETE', '/api/nexa/posts/p%201', undefined],
      ['PATCH', '/api/nexa/threads/a%2Fb%3Fc/moderate', { locked: true }],
      ['POST', '/api/nexa/vote', { kind: 'post', id: 'p 1', value: -1 }],
    ]);
    expect(changes).toBe(8);
  });

  it.each([
    [() => create_thread({ title: ' ', body: 'x', category: '' }), 'Give the thread a title.'],
    [
      () => create_thread({ title: 'T', body: ' ', category: '' }),
      'Write something in the first post.',
    ],
    [() => reply_to_thread('t', '  '), 'Write a reply first.'],
    [() => edit_thread('t', 'T', ' '), 'The first post cannot be left empty.'],
    [() => edit_thread('t', ' ', 'x'), 'Give the thread a title.'],
    [() => edit_reply('t', 'p', ' '), 'A reply cannot be left empty.'],
  ])('checks before any request (%#)', async (run, text) => {
    await expect(run()).rejects.toThrow(text);
    expect(calls).toHaveLength(0);
  });
});

describe('not signed in: the stand-by store', () => {
  it('keeps threads, replies, flags and votes in local storage', async () => {
    const a = await create_thread({ title: 'First', body: '<p>one</p>', category: 'help' });
    const b = await create_thread({ title: 'Second', body: 'two', category: '' });
    expect(a).toMatch(/^[0-9a-z]{8}[0-9a-z]+$/);
    await reply_to_thread(a, 'reply');
    await moderate_thread(b, { pinned: true });
    expect((await list_threads('all', 'new')).map((t) => t.title)).toEqual(['Second', 'First']);
    expect((await list_threads('help', 'new')).map((t) => [t.title, t.replies])).toEqual([
      ['First', 1],
    ]);

    await edit_thread(a, 'First!', '<p>one&nbsp;&nbsp;more</p>');
    const t = await open_thread(a);
    expect([t.title, t.preview, t.body, t.author_id]).toEqual([
      'First!',
      'one more',
      '<p>one&nbsp;&nbsp;more</p>',
      'local',
    ]);
    expect(t.edited_at).not.toBeNull();
    expect(t.posts.map((p) => p.body)).toEqual(['reply']);

    expect(await vote('thread', a, 1)).toEqual({ score: 1, my_vote: 1 });
    expect((await open_thread(a)).my_vote).toBe(1);
    await vote('thread', a, 0);
    expect((await open_thread(a)).my_vote).toBe(0);

    await moderate_thread(a, { locked: true });
    await expect(reply_to_thread(a, 'more')).rejects.toThrow('This thread is locked.');
    await expect(open_thread('gone')).rejects.toThrow('That thread no longer exists.');
    await expect(edit_reply(a, 'gone', 'x')).rejects.toThrow('That reply no longer exists.');
    await expect(vote_poll(a, [])).rejects.toThrow('Polls need the server connection.');
    await expect(set_forum_moderator('u', true)).rejects.toThrow(
      'Forum permissions need the company server.',
    );
  });
});
