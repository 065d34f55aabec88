// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reload_policy_cache } from '../../team-server/policy';
import { reset_reachability } from '../../team-server/reachability';
import {
  install_fake_fetch,
  type FakeReply,
  type FakeRequest,
} from '../../team-server/tests/fakeFetch';
import { serverReply } from '../../tests/replies';
import { ForumView } from './ForumView';

type Route = FakeReply | ((r: FakeRequest) => FakeReply);
let calls: FakeRequest[] = [];

const me = { id: 'u1', email: 'sam@example.test', name: 'Sam', role: 'editor' };

// The server's own thread, with the values these tests turn on.
const summary = {
  ...serverReply('forum-threads').threads[0],
  id: 't/1',
  title: 'Office move',
  preview: '<img src=x onerror="window.__ran=1">We move on Friday',
  category: 'announcements',
  author_id: 'u2',
  pinned: false,
  locked: false,
  score: 5,
  replies: 1,
  created_at: 1_700_000_000,
  updated_at: 1_700_000_000,
};
const thread = {
  ...serverReply('forum-thread'),
  ...summary,
  body: '<p>We move <b>on Friday</b><script>window.__ran=2</script></p>',
  edited_at: null,
  my_vote: 1,
  poll: null,
  posts: [
    {
      id: 'p1',
      author_id: 'u1',
      body: 'Great',
      created_at: 1_700_000_100,
      edited_at: null,
      score: 0,
      my_vote: 0,
    },
  ],
};

function serve(routes: Record<string, Route> = {}) {
  const all: Record<string, Route> = {
    'GET /api/nexa/people': { body: { people: [{ id: 'u2', name: 'Ada Jones' }] } },
    'GET /api/nexa/forum-admins': { body: { admins: [] } },
    'GET /api/nexa/threads': { body: { threads: [summary] } },
    'GET /api/nexa/threads/t%2F1': { body: thread },
    ...routes,
  };
  calls = install_fake_fetch((req) => {
    const route = all[req.method + ' ' + req.path];
    if (!route) return { status: 404, body: { error: 'no route' } };
    return typeof route === 'function' ? route(req) : route;
  });
}

function signed_in(policy: object = {}) {
  localStorage.setItem('velora.server.token', 'tok');
  localStorage.setItem('velora.server.user', JSON.stringify(me));
  localStorage.setItem('velora.policy.v1', JSON.stringify(policy));
  reload_policy_cache();
}

const sent = (method: string, path: string) =>
  calls.filter((c) => c.method === method && c.path === path);
const score = () =>
  screen.getByRole('group', { name: 'Votes on the thread' }).querySelector('.forum-score')
    ?.textContent;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  reset_reachability();
  delete (window as { __ran?: number }).__ran;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('forum list', () => {
  it('draws previews as text, names authors and shows a seconds time in its year', async () => {
    signed_in();
    serve();
    render(<ForumView />);
    const row = await screen.findByRole('button', { name: 'Office move' });
    expect(row.textContent).toContain('We move on Friday');
    expect(row.querySelector('img')).toBeNull();
    expect((window as { __ran?: number }).__ran).toBeUndefined();
    await waitFor(() => expect(row.textContent).toContain('Ada Jones'));
    expect(row.textContent).toContain('14 Nov'); // 1,700,000,000 s: November 2023
    expect(screen.getByRole('button', { name: /^All 1/ })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Announcements1/ })).toBeTruthy();
  });

  it.each([
    [{ forum_who_can_post: 'admins' }, false],
    [{ forum_who_can_post: 'admins', can_edit: true }, true],
    [{}, true],
  ])('with the policy %j offers "+ New thread": %s', async (policy, offered) => {
    signed_in(policy);
    serve();
    render(<ForumView />);
    await screen.findByRole('button', { name: 'Office move' });
    expect(screen.queryAllByRole('button', { name: '+ New thread' }).length > 0).toBe(offered);
  });

  it('asks for the category and order chosen', async () => {
    signed_in();
    serve({ 'GET /api/nexa/threads?category=help&sort=top': { body: { threads: [] } } });
    render(<ForumView />);
    await screen.findByRole('button', { name: 'Office move' });
    fireEvent.click(screen.getByRole('button', { name: /Help & questions/ }));
    fireEvent.click(screen.getAllByRole('button', { name: 'Top' })[0]);
    expect(await screen.findByText('No threads here yet.')).toBeTruthy();
    expect(sent('GET', '/api/nexa/threads?category=help&sort=top')).not.toHaveLength(0);
  });
});

describe('thread page', () => {
  it('opens the thread left in velora.forum-open once and removes the key', async () => {
    signed_in();
    serve();
    sessionStorage.setItem('velora.forum-open', 't/1');
    render(<ForumView />);
    expect(await screen.findByRole('heading', { name: 'Office move' })).toBeTruthy();
    expect(sessionStorage.getItem('velora.forum-open')).toBeNull();
    const body = document.querySelector('.forum-post.first .forum-body');
    expect(body?.innerHTML).toContain('<p>We move <b>on Friday</b>');
    expect(body?.querySelector('script')).toBeNull(); // the sanitiser keeps its text only
    expect(sent('GET', '/api/nexa/threads/t%2F1')).toHaveLength(1);
  });

  it('opens a thread sent with velora:forum-open', async () => {
    signed_in();
    serve();
    render(<ForumView />);
    await screen.findByRole('button', { name: 'Office move' });
    act(() => {
      window.dispatchEvent(new CustomEvent('velora:forum-open', { detail: 't/1' }));
    });
    expect(await screen.findByRole('heading', { name: 'Office move' })).toBeTruthy();
  });

  it('sends 0 for the arrow already chosen and shows the score without the vote', async () => {
    signed_in();
    // The thread as the server holds it, so that a reload in the middle agrees with the votes.
    const held = { ...thread };
    let answer: FakeReply = { body: { score: 4, my_vote: 0 } };
    serve({
      'GET /api/nexa/threads/t%2F1': () => ({ body: held }),
      'POST /api/nexa/vote': () => {
        if (answer.status === undefined) Object.assign(held, { score: 4, my_vote: 0 });
        return answer;
      },
    });
    sessionStorage.setItem('velora.forum-open', 't/1');
    render(<ForumView />);
    await screen.findByRole('heading', { name: 'Office move' });
    expect(score()).toBe('5');
    const up = screen.getAllByRole('button', { name: 'Vote up' })[0];
    fireEvent.click(up);
    expect(score()).toBe('4'); // at once, before the answer
    await waitFor(() => expect(sent('POST', '/api/nexa/vote')).toHaveLength(1));
    expect(sent('POST', '/api/nexa/vote')[0].body).toEqual({ kind: 'thread', id: 't/1', value: 0 });

    answer = { status: 500, body: { error: 'Votes are closed.' } };
    fireEvent.click(screen.getAllByRole('button', { name: 'Vote down' })[0]);
    expect(score()).toBe('3');
    expect(await screen.findByText('Votes are closed.')).toBeTruthy();
    expect(score()).toBe('4'); // the state before the failed vote
  });

  it('shows the lock in place of the reply box and keeps edits to the author', async () => {
    signed_in();
    serve({ 'GET /api/nexa/threads/t%2F1': { body: { ...thread, locked: true } } });
    sessionStorage.setItem('velora.forum-open', 't/1');
    render(<ForumView />);
    expect(
      await screen.findByText('🔒 This thread is locked. Only an admin can unlock it.'),
    ).toBeTruthy();
    expect(screen.queryByRole('textbox', { name: 'Reply' })).toBeNull();
    // Sam wrote the reply, not the thread; Sam is no moderator.
    expect(screen.getAllByRole('button', { name: 'Edit this post' })).toHaveLength(1);
    expect(screen.queryByRole('button', { name: 'Lock' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Delete post' })).toBeNull();
  });

  it('draws long threads and lists a stretch at a time, the next as the end comes near', async () => {
    // An observer the test fires by hand: the end marker comes into reach.
    const watchers: ((seen: { isIntersecting: boolean }[]) => void)[] = [];
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(cb: (seen: { isIntersecting: boolean }[]) => void) {
          watchers.push(cb);
        }
        observe() {}
        disconnect() {}
      },
    );
    const reach = () =>
      act(() => {
        watchers.at(-1)?.([{ isIntersecting: true }]);
      });
    const posts = Array.from({ length: 45 }, (_, i) => ({
      ...thread.posts[0],
      id: 'p' + i,
      body: '<p>Reply ' + i + '</p>',
    }));
    const threads = Array.from({ length: 65 }, (_, i) => ({ ...summary, id: 't' + i }));
    signed_in();
    serve({
      'GET /api/nexa/threads': { body: { threads } },
      'GET /api/nexa/threads/t%2F1': { body: { ...thread, posts } },
    });
    render(<ForumView />);
    await screen.findAllByRole('button', { name: 'Office move' });
    expect(document.querySelectorAll('.forum-row')).toHaveLength(60);
    reach();
    expect(document.querySelectorAll('.forum-row')).toHaveLength(65);

    act(() => {
      window.dispatchEvent(new CustomEvent('velora:forum-open', { detail: 't/1' }));
    });
    await screen.findByRole('heading', { name: 'Office move' });
    const replies = () => document.querySelectorAll('.forum-post:not(.first) .forum-body');
    expect(replies()).toHaveLength(20);
    reach();
    expect(replies()).toHaveLength(40);
    reach();
    expect(replies()).toHaveLength(45);
    expect(replies()[44].innerHTML).toBe('<p>Reply 44</p>');
    expect(screen.getByRole('textbox', { name: 'Reply' })).toBeTruthy();
  });
});
