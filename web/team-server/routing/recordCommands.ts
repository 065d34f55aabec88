// A board's contacts, RAID log with its updates, and roster.

import { server_request } from '../serverRequest';
import { id_of, list_of, num, or_default, seg, text, type Args } from './args';
import { named_board } from './boardArgs';
import type { RouteGroup, Send } from './route';

const board_path = (args: Args) => `/api/boards/${seg(named_board(args) ?? '')}`;

/** PATCH the record when it has an id, else POST it to the board's list; its id either way. */
async function upsert(
  send: Send,
  args: Args,
  one: string,
  many: string,
  body: object,
): Promise<string> {
  const id = text(args.id);
  if (id) {
    await send('PATCH', `/api/${one}/${seg(id)}`, body);
    return id;
  }
  return id_of(await send('POST', board_path(args) + '/' + many, body));
}

export const recordCommands: RouteGroup = {
  list_contacts: async (args) =>
    list_of(await server_request('GET', board_path(args) + '/contacts'), 'contacts'),
  upsert_contact: async (args, send) =>
    upsert(send, args, 'contacts', 'contacts', {
      name: text(args.name),
      role: text(args.role),
      company: text(args.company),
      email: text(args.email),
      phone: text(args.phone),
      notes: text(args.notes),
    }),
  delete_contact: async (args, send) => {
    await send('DELETE', `/api/contacts/${seg(args.id)}`);
  },
  list_raid: async (args) =>
    list_of(await server_request('GET', board_path(args) + '/raid'), 'raid'),
  upsert_raid: async (args, send) =>
    upsert(send, args, 'raid', 'raid', {
      kind: text(args.kind, 'risk'),
      title: text(args.title),
      description: text(args.description),
      owner: text(args.owner),
      impact: num(args.impact, 3),
      likelihood: num(args.likelihood, 3),
      status: text(args.status, 'open'),
      mitigation: text(args.mitigation),
      due: or_default(args.due, null),
    }),
  delete_raid: async (args, send) => {
    await send('DELETE', `/api/raid/${seg(args.id)}`);
  },
  list_raid_updates: async (args) =>
    list_of(await server_request('GET', `/api/raid/${seg(args.raidId)}/updates`), 'updates'),
  add_raid_update: async (args, send) =>
    id_of(
      await send('POST', `/api/raid/${seg(args.raidId)}/updates`, {
        body: text(args.body),
        kind: text(args.kind, 'note'),
        status: text(args.status),
      }),
    ),
  delete_raid_update: async (args, send) => {
    await send('DELETE', `/api/raid-updates/${seg(args.id)}`);
  },
  roster_list: async (args) =>
    list_of(await server_request('GET', board_path(args) + '/roster'), 'roster'),
  roster_add: async (args, send) => {
    const body: Record<string, unknown> = {
      user_id: or_default(args.userId, null),
      name: text(args.name),
      email: text(args.email),
    };
    if (args.capacityHours !== undefined) body.capacity_hours = args.capacityHours;
    return id_of(await send('POST', board_path(args) + '/roster', body));
  },
  roster_remove: async (args, send) => {
    await send('DELETE', `/api/roster/${seg(args.id)}`);
  },
};
