// The desktop commands a signed-in user's calls send to the team server, each with its route.

import { NotOnServerError } from '../notOnServer';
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
import type { Route } from './route';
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
 *  caller's and are never changed. */
export async function route_server_command(name: string, args: Args = {}): Promise<unknown> {
  const route = ROUTES.get(name);
  if (!route) throw new NotOnServerError(name);
  return route(args ?? {});
}
