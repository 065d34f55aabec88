// Personal notes with their reminders, and the team's programmes.

import { server_request } from '../serverRequest';
import { id_of, is_obj, list_of, num, or_default, seg, text, type Obj } from './args';
import { next_reminder_time } from './reminders';
import type { RouteGroup } from './route';

const note_path = (id: unknown) => `/api/notes/${seg(id)}`;
const programme_path = (id: unknown) => `/api/programmes/${seg(id)}`;

function note_body(note: Obj): Obj {
  const body: Obj = {};
  const id = text(note.id);
  if (id) body.id = id;
  return Object.assign(body, {
    title: text(note.title),
    body: text(note.body),
    color: text(note.color, 'default'),
    reminder_at: or_default(note.reminder_at, null),
    repeat: or_default(note.repeat, null),
    links: Array.isArray(note.links) ? note.links : [],
  });
}

/** Moves every claimed repeating reminder on to its next time; a failure waits for the next
 *  claim. */
async function step_reminders(claimed: unknown[]): Promise<void> {
  const now = Date.now();
  await Promise.all(
    claimed.filter(is_obj).map(async (note) => {
      const next = next_reminder_time(note.reminder_at, note.repeat, now);
      if (next === null) return;
      await server_request('PATCH', note_path(note.id), { reminder_at: next }).catch(() => {});
    }),
  );
}

export const noteCommands: RouteGroup = {
  notes_list: async () => list_of(await server_request('GET', '/api/notes'), 'notes'),
  notes_list_deleted: async () =>
    list_of(await server_request('GET', '/api/notes/deleted'), 'notes'),
  note_save: async (args, send) => {
    const note = is_obj(args.note) ? args.note : {};
    return id_of(await send('POST', '/api/notes', note_body(note))) || text(note.id);
  },
  note_delete: async (args, send) => {
    await send('PATCH', note_path(args.id), { deleted: true });
  },
  note_restore: async (args, send) => {
    await send('PATCH', note_path(args.id), { deleted: false });
  },
  note_set_pin: async (args, send) => {
    await send('PATCH', note_path(args.id), { pinned: Boolean(args.pinned) });
  },
  notes_reorder: async (args, send) => {
    const ids = Array.isArray(args.ids) ? args.ids.map((id) => text(id)) : [];
    await send('POST', '/api/notes/reorder', { ids });
  },
  notes_purge: async (args, send) => {
    const id = text(args.id);
    const reply = await send(
      'POST',
      '/api/notes/purge' + (id ? `?id=${encodeURIComponent(id)}` : ''),
    );
    return num(is_obj(reply) ? reply.purged : undefined);
  },
  notes_due: async (_args, send) => {
    const reply = await send('POST', '/api/notes/due');
    await step_reminders(list_of(reply, 'claimed'));
    return list_of(reply, 'notes');
  },
  programmes_list: async () =>
    list_of(await server_request('GET', '/api/programmes'), 'programmes'),
  programme_save: async (args, send) =>
    id_of(
      await send('POST', '/api/programmes', {
        programme: or_default(args.programme, {}),
      }),
    ),
  programme_delete: async (args, send) => {
    await send('DELETE', programme_path(args.id));
  },
  programme_set_archived: async (args, send) => {
    await send('POST', programme_path(args.id) + '/archive', {
      archived: Boolean(args.archived),
    });
  },
};
