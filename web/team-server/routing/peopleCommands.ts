// People are the team's user accounts: their capacity, colour, time zone and rate can change
// here, but they are added and removed by an administrator.

import { ServerError } from '../serverError';
import { num, seg, text } from './args';
import type { RouteGroup } from './route';

export const PEOPLE_ARE_ACCOUNTS_TEXT =
  'In the Company edition, people are user accounts. Ask an administrator to add them under Admin → Users; they then appear here automatically.';
export const NO_PERSON_DELETE_TEXT =
  'People are user accounts. Deactivate the account under Admin → Users -- that removes them from every roster and frees their seat.';

export const peopleCommands: RouteGroup = {
  upsert_person: async (args, send) => {
    const id = text(args.id);
    if (!id) throw new ServerError(PEOPLE_ARE_ACCOUNTS_TEXT, 400);
    const body: Record<string, unknown> = {};
    const capacity = args.capacityHours ?? args.capacity_hours;
    if (capacity !== undefined) body.capacity_hours = capacity;
    if (args.color !== undefined) body.color = args.color;
    if (args.tz !== undefined) body.tz = args.tz;
    await send('PATCH', `/api/people/${seg(id)}`, body);
    return id;
  },
  delete_person: async () => {
    throw new ServerError(NO_PERSON_DELETE_TEXT, 400);
  },
  set_person_rate: async (args, send) => {
    await send('PUT', `/api/rates/${seg(args.personId)}`, { rate: num(args.rate) });
  },
  log_time: async (args, send) => {
    await send('POST', `/api/items/${seg(args.itemId)}/time`, {
      seconds: Math.round(num(args.seconds)),
      note: text(args.note),
    });
  },
};
