// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BULLETIN_CHANGED,
  acknowledge_announcement,
  assignable_people,
  complete_task,
  list_announcements,
  list_tasks,
  post_task_update,
  save_announcement,
  save_task,
  task_updates,
} from '../bulletin';
import { reset_reachability } from '../reachability';
import { install_fake_fetch, type FakeReply, type FakeRequest } from './fakeFetch';

let changes = 0;
const count = () => (changes += 1);

beforeEach(() => {
  localStorage.clear();
  reset_reachability();
  changes = 0;
  window.addEventListener(BULLETIN_CHANGED, count);
});
afterEach(() => {
  window.removeEventListener(BULLETIN_CHANGED, count);
  vi.unstubAllGlobals();
});

const draft = { title: 'Town hall', body: '', kind: 'event', event_at: null } as const;

describe('local stand-by store', () => {
  it('adds at the front, replaces by id, and acknowledges once', async () => {
    await save_announcement({ ...draft, pinned: false, ack_required: true, show_banner: false });
    await save_announcement({
      ...draft,
      title: 'Second',
      pinned: false,
      ack_required: false,
      show_banner: false,
    });
    let list = (await list_announcements()).announcements;
    expect(list.map((a) => a.title)).toEqual(['Second', 'Town hall']);
    const first = list[1]!;
    expect(first).toMatchObject({ read: true, acked: false, ack_count: 0, author_id: 'local' });
    await save_announcement({ ...first, title: 'Renamed' });
    await acknowledge_announcement(first.id);
    await acknowledge_announcement(first.id);
    list = (await list_announcements()).announcements;
    expect(list).toHaveLength(2);
    expect(list[1]).toMatchObject({ title: 'Renamed', acked: true, ack_count: 1 });
    expect(changes).toBe(5);
  });

  it('keeps task updates inside the task and completes and re-opens it', async () => {
    await save_task({ title: 'Write brief' });
    const [task] = (await list_tasks()).tasks;
    expect(task).toMatchObject({ priority: 'medium', status: 'open', assignee_id: 'local' });
    await post_task_update(task!.id, 'Started', []);
    expect((await task_updates(task!.id)).map((u) => u.body)).toEqual(['Started']);
    await complete_task(task!.id, true);
    expect((await list_tasks()).tasks[0]).toMatchObject({ status: 'done', update_count: 1 });
    await complete_task(task!.id, false);
    expect((await list_tasks()).tasks[0]).toMatchObject({ status: 'open', completed_at: null });
  });

  it('reads an unreadable store as empty', async () => {
    localStorage.setItem('velora.v41.tasks', '{broken');
    expect((await list_tasks()).tasks).toEqual([]);
    expect(await assignable_people()).toEqual([{ id: 'local', name: 'Me' }]);
  });
});

describe('signed in', () => {
  const serve = (handler: (req: FakeRequest) => FakeReply) => {
    localStorage.setItem('velora.server.token', 'tok');
    localStorage.setItem('velora.server.user', JSON.stringify({ id: 'u1', name: 'Ann Lee' }));
    return install_fake_fetch(handler);
  };

  it('sends every task field, null when absent, and encodes ids', async () => {
    const calls = serve(() => ({ body: {} }));
    await save_task({ title: 'T', assignee_id: 'u2' });
    await complete_task('a/b', true);
    expect(calls[0]!.body).toEqual({
      id: null,
      title: 'T',
      body: null,
      assignee_id: 'u2',
      priority: null,
      due_at: null,
      board_id: null,
      item_id: null,
      link_label: '',
      status: null,
    });
    expect(calls[1]).toMatchObject({ path: '/api/tasks/a%2Fb/complete', body: { done: true } });
  });

  it('reads members, posting rights and second times', async () => {
    serve(() => ({
      body: { announcements: [{ id: 'a', created_at: 1700000000 }], can_post: false },
    }));
    const reply = await list_announcements();
    expect(reply).toMatchObject({ members: 1, can_post: false });
    expect(reply.announcements[0]!.created_at).toBe(1700000000000);
  });

  it.each<[string, (req: FakeRequest) => FakeReply, string[]]>([
    [
      'people',
      (r) => ({
        body: r.path === '/api/people' ? { people: [{ id: 'u2', display_name: 'Bo' }] } : [],
      }),
      ['Ann Lee', 'Bo'],
    ],
    [
      'users after an empty people list',
      (r) => ({
        body:
          r.path === '/api/people'
            ? []
            : {
                members: [
                  { id: 'u3', email: 'c@x' },
                  { id: 'u1', name: 'Ann Lee' },
                ],
              },
      }),
      ['Ann Lee', 'c@x'],
    ],
    ['the user alone when both fail', () => ({ status: 500, body: {} }), ['Ann Lee']],
  ])('assignable people: %s', async (_, handler, names) => {
    serve(handler);
    expect((await assignable_people()).map((p) => p.name)).toEqual(names);
  });

  it('a failed save fires no change', async () => {
    serve(() => ({ status: 403, body: { error: 'Only administrators can post.' } }));
    await expect(
      save_announcement({ ...draft, pinned: false, ack_required: false, show_banner: false }),
    ).rejects.toThrow('Only administrators can post.');
    expect(changes).toBe(0);
  });
});
