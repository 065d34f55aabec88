// The scene's part where people work together: the forum, jobs, chat, item comments, the
// notifications and what the event streams carry.
import type { Any, SceneContext } from './replyRecorder';

/** The forum, jobs, the end of a task, chat, comments and what the streams carry. */
export async function playTogether(ctx: SceneContext): Promise<void> {
  const { call, record, recordEvent } = ctx.rec;
  const { O, A, E, owner, editor, viewer, b, item, t } = ctx;

  // The forum.
  const thread = await record(
    'forum-threads-create',
    'POST /api/nexa/threads',
    O,
    '/api/nexa/threads',
    {
      title: 'Ladders',
      body: 'Who has the long one?',
      category: 'general',
      poll: { multi: false, options: ['Me', 'Not me'] },
    },
  );
  const th = thread.id as string;
  await record(
    'forum-reply',
    'POST /api/nexa/threads/{t}/posts',
    E,
    `/api/nexa/threads/${th}/posts`,
    {
      body: 'In the van',
    },
  );
  await record('forum-threads', 'GET /api/nexa/threads', E, '/api/nexa/threads?sort=top');
  const open = await record(
    'forum-thread',
    'GET /api/nexa/threads/{t}',
    E,
    `/api/nexa/threads/${th}`,
  );
  const post = ((open.posts ?? open.thread?.posts ?? []) as Any[])[0];
  const option = ((open.poll ?? open.thread?.poll)?.options ?? [])[0];
  await record(
    'forum-poll-vote',
    'POST /api/nexa/threads/{t}/poll',
    E,
    `/api/nexa/threads/${th}/poll`,
    {
      option_ids: [option.id],
    },
  );
  await record('forum-vote', 'POST /api/nexa/vote', E, '/api/nexa/vote', {
    kind: 'thread',
    id: th,
    value: 1,
  });
  await record('forum-reply-save', 'PATCH /api/nexa/posts/{p}', E, `/api/nexa/posts/${post.id}`, {
    body: 'In the blue van',
  });
  await record('forum-thread-save', 'PATCH /api/nexa/threads/{t}', O, `/api/nexa/threads/${th}`, {
    title: 'Ladders?',
    body: 'Who has the long one now?',
  });
  await record(
    'forum-moderate',
    'PATCH /api/nexa/threads/{t}/moderate',
    O,
    `/api/nexa/threads/${th}/moderate`,
    { pinned: true },
  );
  await record('forum-admins-set', 'POST /api/nexa/forum-admins', O, '/api/nexa/forum-admins', {
    user_id: editor.id,
    allowed: true,
  });
  await record('forum-admins', 'GET /api/nexa/forum-admins', O, '/api/nexa/forum-admins');
  await record('forum-reply-delete', 'DELETE /api/nexa/posts/{p}', E, `/api/nexa/posts/${post.id}`);
  const other = await call(O, 'POST', '/api/nexa/threads', {
    title: 'Spare',
    body: 'To go',
    category: 'general',
  });
  await record(
    'forum-thread-delete',
    'DELETE /api/nexa/threads/{t}',
    O,
    `/api/nexa/threads/${other.id}`,
  );

  // Jobs.
  const fields = {
    title: 'Roofer',
    location: 'Leeds',
    contract: 'Full time',
    salary: '£30,000',
    summary: 'Slates and lead',
    responsibilities: 'Roofs',
    qualifications: 'Head for heights',
    closing_date: '2031-03-01',
  };
  const job = await record('jobs-create', 'POST /api/nexa/jobs', O, '/api/nexa/jobs', fields);
  const j = job.id as string;
  await record('job-save', 'PUT /api/nexa/jobs/{j}', O, `/api/nexa/jobs/${j}`, {
    ...fields,
    salary: '£32,000',
  });
  await record('job-apply', 'POST /api/nexa/jobs/{j}/apply', E, `/api/nexa/jobs/${j}/apply`, {
    about: 'Ten years on roofs',
    experience: 'Slate and tile',
    cv: { name: 'cv.pdf', data: Buffer.from('%PDF-1.4 cv').toString('base64') },
  });
  await record('jobs', 'GET /api/nexa/jobs', E, '/api/nexa/jobs');
  await record('job', 'GET /api/nexa/jobs/{j}', E, `/api/nexa/jobs/${j}`);
  await record(
    'job-applications',
    'GET /api/nexa/jobs/{j}/applications',
    O,
    `/api/nexa/jobs/${j}/applications`,
  );
  await record('job-withdraw', 'DELETE /api/nexa/jobs/{j}/apply', E, `/api/nexa/jobs/${j}/apply`);
  await record('job-delete', 'DELETE /api/nexa/jobs/{j}', O, `/api/nexa/jobs/${j}`);

  await record('nexa-summary', 'GET /api/nexa/summary', E, '/api/nexa/summary');
  await record('nexa-shared', 'GET /api/nexa/shared/{u}', O, `/api/nexa/shared/${editor.id}`);
  await record('task-complete', 'POST /api/tasks/{t}/complete', E, `/api/tasks/${t}/complete`, {
    done: true,
  });
  const gone = await call(O, 'POST', '/api/tasks', { title: 'Spare', assignee_id: owner.id });
  await record('task-delete', 'DELETE /api/tasks/{t}', O, `/api/tasks/${gone.id ?? gone.task?.id}`);

  // Chat: one mention read, one not yet.
  const channel = await record(
    'chat-channels-create',
    'POST /api/chat/channels',
    O,
    '/api/chat/channels',
    {
      name: 'site',
      kind: 'channel',
      members: [editor.id],
    },
  );
  const c = channel.id as string;
  const say = (body: string) =>
    call(E, 'POST', `/api/chat/channels/${c}/messages`, { body, mentions: [owner.id] });
  await say('@Owner User the scaffold is up');
  await record(
    'chat-mentions-read',
    'POST /api/chat/mentions/read',
    O,
    '/api/chat/mentions/read',
    {},
  );
  const sent = await record(
    'chat-send',
    'POST /api/chat/channels/{c}/messages',
    E,
    `/api/chat/channels/${c}/messages`,
    { body: '@Owner User and the slates came', mentions: [owner.id] },
  );
  await record('chat-mentions', 'GET /api/chat/mentions', O, '/api/chat/mentions');
  const m = sent.id as string;
  await record(
    'chat-react',
    'POST /api/chat/messages/{m}/reactions',
    O,
    `/api/chat/messages/${m}/reactions`,
    {
      emoji: '👍',
      off: false,
    },
  );
  await record('chat-message-edit', 'PATCH /api/chat/messages/{m}', E, `/api/chat/messages/${m}`, {
    body: '@Owner User and the slates came today',
  });
  await call(O, 'POST', `/api/chat/channels/${c}/messages`, {
    body: 'See the item',
    reply_to: m,
    link: { board_id: b, item_id: item.id },
  });
  const oops = await call(E, 'POST', `/api/chat/channels/${c}/messages`, { body: 'oops' });
  await record(
    'chat-message-delete',
    'DELETE /api/chat/messages/{m}',
    E,
    `/api/chat/messages/${oops.id}`,
  );
  await record(
    'chat-members-add',
    'POST /api/chat/channels/{c}/members',
    O,
    `/api/chat/channels/${c}/members`,
    {
      members: [viewer.id],
      history: 'all',
    },
  );
  await record(
    'chat-members',
    'GET /api/chat/channels/{c}/members',
    O,
    `/api/chat/channels/${c}/members`,
  );
  const listed = await record(
    'chat-messages',
    'GET /api/chat/channels/{c}/messages',
    O,
    `/api/chat/channels/${c}/messages?limit=60`,
  );
  const last = (listed.messages as Any[]).at(-1);
  await record('chat-read', 'POST /api/chat/channels/{c}/read', O, `/api/chat/channels/${c}/read`, {
    seq: last.seq,
  });
  await record(
    'chat-typing',
    'POST /api/chat/channels/{c}/typing',
    O,
    `/api/chat/channels/${c}/typing`,
    {},
  );
  // A channel the owner is not in, which they may find and join.
  const yard = await call(A, 'POST', '/api/chat/channels', {
    name: 'yard',
    kind: 'channel',
    members: [],
  });
  await record(
    'chat-join',
    'POST /api/chat/channels/{c}/join',
    E,
    `/api/chat/channels/${yard.id}/join`,
    {},
  );
  await record('chat-dm', 'POST /api/chat/dm', O, '/api/chat/dm', { user_id: editor.id });
  await record('chat-presence', 'POST /api/chat/presence', E, '/api/chat/presence', {
    status: 'online',
  });
  await record('chat-channels', 'GET /api/chat/channels', O, '/api/chat/channels');
  await record('chat-directory', 'GET /api/chat/directory', O, '/api/chat/directory');
  await record('links-boards', 'GET /api/links/boards', E, '/api/links/boards?q=Roof');
  await record('links-items', 'GET /api/links/items', E, `/api/links/items?board_id=${b}&q=Sl`);
  await record(
    'links-resolve',
    'GET /api/links/resolve',
    E,
    `/api/links/resolve?board_id=${b}&item_id=${item.id}`,
  );

  // Item comments that mention someone.
  const comment = await record(
    'comments-add',
    'POST /api/items/{i}/comments',
    O,
    `/api/items/${item.id}/comments`,
    {
      body: '@Editor User check the ridge',
      mentions: [editor.id],
    },
  );
  await record(
    'comments',
    'GET /api/items/{i}/comments',
    E,
    `/api/items/${item.id}/comments?open_only=false`,
  );
  await record(
    'comment-counts',
    'GET /api/boards/{b}/comment-counts',
    E,
    `/api/boards/${b}/comment-counts`,
  );
  await record('comment-mentions', 'GET /api/comments/mentions', E, '/api/comments/mentions');
  await record('notifications', 'GET /api/notifications', E, '/api/notifications');
  const cm = (comment.id ?? comment.comment?.id) as string;
  await record('comment-edit', 'PATCH /api/comments/{c}', O, `/api/comments/${cm}`, {
    body: '@Editor User check the ridge tiles',
  });
  await record(
    'comment-resolve',
    'POST /api/comments/{c}/resolve',
    E,
    `/api/comments/${cm}/resolve`,
    {
      resolved: true,
    },
  );
  await record(
    'comment-mentions-read',
    'POST /api/comments/mentions/read',
    E,
    '/api/comments/mentions/read',
    {},
  );
  const spareComment = await call(O, 'POST', `/api/items/${item.id}/comments`, { body: 'spare' });
  await record(
    'comment-delete',
    'DELETE /api/comments/{c}',
    O,
    `/api/comments/${spareComment.id ?? spareComment.comment?.id}`,
  );
  const bell = await call(E, 'GET', '/api/notifications');
  await record(
    'notification-read',
    'POST /api/notifications/{n}/read',
    E,
    `/api/notifications/${(bell.items as Any[])[0].id}/read`,
    {},
  );
  await record(
    'notifications-read',
    'POST /api/notifications/read',
    E,
    '/api/notifications/read',
    {},
  );
  await record(
    'notifications-clear',
    'POST /api/notifications/clear',
    E,
    '/api/notifications/clear',
    {},
  );

  // What the client's event streams carry: a board's change, a chat message, a notification.
  await recordEvent(
    'board-event',
    'GET /api/boards/{b}/events',
    E,
    `/api/boards/${b}/events`,
    () => call(O, 'PATCH', `/api/items/${item.id}`, { name: 'Slates and lead' }),
    (event) => event === 'change',
  );
  await recordEvent(
    'chat-event',
    'GET /api/chat/events',
    O,
    '/api/chat/events',
    () => call(E, 'POST', `/api/chat/channels/${c}/messages`, { body: 'On my way' }),
    (event, data) => event === 'message' || data?.type === 'message',
  );
  await recordEvent(
    'notification-event',
    'GET /api/notifications/events',
    E,
    '/api/notifications/events',
    () =>
      call(O, 'POST', `/api/items/${item.id}/comments`, {
        body: '@Editor User and the flashing',
        mentions: [editor.id],
      }),
    (_event, data) => data?.type === 'notify',
  );
}
