// Dependencies, the schedule, baselines with their variance, the budget and the cost roll-up:
// the server computes them with the program's own scheduler, baselines and roll-up.

import { server_request } from '../serverRequest';
import { id_of, list_of, num, or_default, seg, text, type Args } from './args';
import { named_board } from './boardArgs';
import type { RouteGroup } from './route';

const board_path = (args: Args) => `/api/boards/${seg(named_board(args) ?? '')}`;
const first = (...vs: unknown[]) => vs.find((v) => v !== undefined && v !== null);

export const planningCommands: RouteGroup = {
  set_dependency: async (args, send) =>
    id_of(
      await send('POST', '/api/deps', {
        pred_id: text(first(args.predId, args.pred_id)),
        succ_id: text(first(args.succId, args.succ_id)),
        type: text(first(args.kind, args.type), 'FS'),
        lag: num(args.lag),
      }),
    ),
  remove_dependency: async (args, send) => {
    await send('POST', '/api/deps/remove', {
      pred_id: text(first(args.predId, args.pred_id)),
      succ_id: text(first(args.succId, args.succ_id)),
    });
  },
  compute_schedule: async (args, send) =>
    send('POST', board_path(args) + '/schedule', {
      timeline_column: first(args.timelineColumn, args.timeline_column) ?? null,
      write_back: Boolean(first(args.writeBack, args.write_back)),
      cascade_from: or_default(first(args.cascadeFrom, args.cascade_from), null),
    }),
  save_baseline: async (args, send) =>
    id_of(
      await send('POST', board_path(args) + '/baselines', {
        name: text(args.name),
        note: text(args.note),
      }),
    ),
  list_baselines: async (args) =>
    list_of(await server_request('GET', board_path(args) + '/baselines'), 'baselines'),
  delete_baseline: async (args, send) => {
    await send('DELETE', `/api/baselines/${seg(args.id)}`);
  },
  baseline_variance: async (args) =>
    server_request(
      'GET',
      `/api/baselines/${seg(first(args.baselineId, args.baseline_id))}/variance`,
    ),
  set_board_budget: async (args, send) => {
    await send('PUT', board_path(args) + '/budget', {
      budget: num(args.budget),
      currency: text(args.currency, 'GBP'),
    });
  },
  cost_rollup: async (args) => server_request('GET', board_path(args) + '/costs'),
};
