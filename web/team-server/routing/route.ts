// One routed command: the desktop command's arguments in, the desktop-shaped answer out.

import type { Args } from './args';

export type Route = (args: Args) => Promise<unknown>;
export type RouteGroup = Readonly<Record<string, Route>>;
