import { describe, expect, it } from 'vitest';
import { bulletinBadges } from './navBadges';

describe('bulletinBadges', () => {
  it('counts unread announcements, every open task and the open ones assigned to me', () => {
    const ann = { announcements: [{ read: false }, { read: true }, { read: false }] };
    const tasks = {
      me: 'u1',
      tasks: [
        { assignee_id: 'u1', status: 'open' },
        { assignee_id: 'u1', status: 'done' },
        { assignee_id: 'u1', status: 'working', completed_at: 5 },
        { assignee_id: 'u2', status: 'stuck' },
      ],
    };
    expect(bulletinBadges(ann, tasks)).toEqual({ announcements: 2, tasks: 2, mywork: 1 });
    expect(bulletinBadges(null, null)).toEqual({ announcements: 0, tasks: 0, mywork: 0 });
  });
});
