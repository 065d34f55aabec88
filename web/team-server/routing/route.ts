// One routed command: the desktop command's arguments in, the desktop-shaped answer out.

import { server_request } from '../serverRequest';
import type { Args } from './args';

/** The requests of one routed command: its writes carry the command's Idempotency-Key. */
export type Send = <T = unknown>(method: string, path: string, body?: unknown) => Promise<T>;

export type Route = (args: Args, send: Send) => Promise<unknown>;
export type RouteGroup = Readonly<Record<string, Route>>;

/** A sender whose n-th write carries `key` + "." + n. The writes of a command start in the same
 *  order every time it runs, so a command sent again gives each request its first key. */
export function keyed_sender(key: string): Send {
  let position = 0;
  return <T>(method: string, path: string, body?: unknown) => {
    if (method.toUpperCase() === 'GET') return server_request<T>(method, path, body);
    position += 1;
    return server_request<T>(method, path, body, true, key + '.' + position);
  };
}
