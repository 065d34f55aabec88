import { describe, expect, it } from 'vitest';
import { normalise_announcement, normalise_task } from '../../team-server/bulletinRecords';
import { myTaskCounts, sentTasks, taskActivity, teamCalendar } from './teamTasks';

const at = (d: number, h = 17) => new Date(2026, 2, d, h).getTime();
const now = at(10, 9);
const task = (t: Record<string, unknown>) => normalise_task(t);

describe('task activity', () => {
  it('lists sent, completed and updated events, newest first, at most the limit', () => {
    const tasks = [
      task({ id: 'a', title: 'A', created_at: at(1), updated_at: at(1) }),
      // completed: its last change is the completion, not an update
      task({
        id: 'b',
        title: 'B',
        created_at: at(2),
        updated_at: at(5),
        completed_at: at(5),
        status: 'done',
        update_count: 1,
      }),
      // an update thread: updated after it was sent
      task({ id: 'c', title: 'C', created_at: at(3), updated_at: at(4), update_count: 2 }),
      // edited without updates: no update event
      task({ id: 'd', title: 'D', created_at: at(6), updated_at: at(7) }),
    ];
    const events = taskActivity(tasks).map((e) => `${e.kind} ${e.task.id}`);
    expect(events).toEqual(['sent d', 'completed b', 'updated c', 'sent c', 'sent b', 'sent a']);
    expect(taskActivity(tasks, 2)).toHaveLength(2);
  });

  it('reads server seconds as times, so an old task does not outrank a new one', () => {
    const tasks = [
      task({ id: 'old', created_at: at(1) / 1000 }),
      task({ id: 'new', created_at: at(2) }),
    ];
    expect(taskActivity(tasks).map((e) => e.task.id)).toEqual(['new', 'old']);
  });
});

describe('tasks sent by me', () => {
  it('keeps tasks for others, open ones first, each by due date with undated last', () => {
    const tasks = [
      task({ id: 'self', creator_id: 'me', assignee_id: 'me', due_at: at(1) }),
      task({ id: 'theirs', creator_id: 'bo', assignee_id: 'me' }),
      task({ id: 'undated', creator_id: 'me', assignee_id: 'bo' }),
      task({ id: 'later', creator_id: 'me', assignee_id: 'bo', due_at: at(20) }),
      task({ id: 'done', creator_id: 'me', assignee_id: 'bo', due_at: at(2), status: 'done' }),
      task({ id: 'soon', creator_id: 'me', assignee_id: 'cy', due_at: at(11) }),
    ];
    expect(sentTasks(tasks, 'me').map((t) => t.id)).toEqual(['soon', 'later', 'undated', 'done']);
  });
});

describe('the greeting counts', () => {
  it.each([
    ['due yesterday', at(9), 1],
    ['due today at 00:00', at(10, 0), 0],
    ['undated', null, 0],
  ])('a task %s counts as overdue: %s', (_name, due, overdue) => {
    const tasks = [
      task({ id: 'x', assignee_id: 'me', due_at: due }),
      task({ id: 'y', assignee_id: 'me', due_at: at(1), completed_at: at(2) }),
      task({ id: 'z', assignee_id: 'bo', due_at: at(1) }),
    ];
    expect(myTaskCounts(tasks, 'me', now)).toEqual({ myOpen: 1, myOverdue: overdue });
  });
});

describe('the calendar entries', () => {
  it('holds my dated tasks, late only when open and past, and every announced event', () => {
    const team = {
      me: 'me',
      tasks: [
        task({ id: 'late', title: 'Late', assignee_id: 'me', due_at: at(9) }),
        task({ id: 'done', title: 'Done', assignee_id: 'me', due_at: at(8), status: 'done' }),
        task({ id: 'undated', title: 'Undated', assignee_id: 'me' }),
        task({ id: 'bo', title: 'For Bo', assignee_id: 'bo', due_at: at(12) }),
      ],
      announcements: [
        normalise_announcement({ id: 'e', title: 'Town hall', event_at: at(14) }),
        normalise_announcement({ id: 'n', title: 'No date' }),
      ],
    };
    expect(teamCalendar(team, now).map((e) => [e.mark, e.text, e.late])).toEqual([
      ['☑', 'Late', true],
      ['☑', 'Done', false],
      ['📅', 'Town hall', false],
    ]);
  });
});
