// The desktop commands a signed-in user's calls send to the team server, each with its route.

import { NotOnServerError } from '../notOnServer';
import { new_request_key } from '../serverRequest';
import type { Args } from './args';
import { activityCommands } from './activityCommands';
import { automationCommands } from './automationCommands';
import { boardCommands } from './boardCommands';
import { cellCommands } from './cellCommands';
import { fileCommands } from './fileCommands';
import { itemCommands } from './itemCommands';
import { noteCommands } from './noteCommands';
import { peopleCommands } from './peopleCommands';
import { planningCommands } from './planningCommands';
import { recordCommands } from './recordCommands';
import { recycleCommands } from './recycleCommands';
import { keyed_sender, type Route } from './route';
import { searchCommands } from './searchCommands';
import { structureCommands } from './structureCommands';
import { templateCommands } from './templateCommands';
import { updateCommands } from './updateCommands';
import { viewCommands } from './viewCommands';

const ROUTES: ReadonlyMap<string, Route> = new Map(
  Object.entries({
    ...boardCommands,
    ...structureCommands,
    ...itemCommands,
    ...cellCommands,
    ...recycleCommands,
    ...viewCommands,
    ...updateCommands,
    ...automationCommands,
    ...activityCommands,
    ...recordCommands,
    ...planningCommands,
    ...peopleCommands,
    ...templateCommands,
    ...noteCommands,
    ...fileCommands,
    ...searchCommands,
  }),
);

export const SERVER_ROUTED_COMMANDS: readonly string[] = [...ROUTES.keys()];

export function is_server_routed(name: string): boolean {
  return ROUTES.has(name);
}

/** The team server's answer to a desktop command, in the desktop's shape. The arguments are the
 *  caller's and are never changed. `key` is the command's Idempotency-Key: the same key when the
 *  command is sent again after its answer was lost. */
export async function route_server_command(
  name: string,
  args: Args = {},
  key: string = new_request_key(),
): Promise<unknown> {
  const route = ROUTES.get(name);
  if (!route) throw new NotOnServerError(name);
  return route(args ?? {}, keyed_sender(key));
}
