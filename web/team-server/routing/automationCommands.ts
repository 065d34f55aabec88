// Rules: the server keeps and runs them, so the desktop's run commands ask for nothing.

import { last_server_board } from '../serverRequest';
import { ServerError } from '../serverError';
import { EMPTY_RUN, id_of, is_false, seg, text, type Args, type Obj } from './args';
import { board_or_last } from './boardArgs';
import { list_server_automations } from './boardFetch';
import { forget_rule, remember_rules, remembered_rule } from './boardState';
import type { RouteGroup } from './route';

export const RULE_GONE_TEXT = 'That automation no longer exists on the server.';

const rule_path = (id: unknown) => `/api/automations/${seg(id)}`;
const list = (v: unknown) => (v === undefined || v === null ? [] : v);

function rule_of(args: Args): Obj {
  return {
    name: text(args.name, 'Automation'),
    trigger: args.trigger ?? null,
    conditions: list(args.conditions),
    actions: list(args.actions),
    enabled: !is_false(args.enabled),
  };
}

async function find_rule(id: string): Promise<Obj> {
  let rule = remembered_rule(id);
  const boardId = last_server_board();
  if (!rule && boardId !== null) {
    await list_server_automations(boardId);
    rule = remembered_rule(id);
  }
  if (!rule) throw new ServerError(RULE_GONE_TEXT, 404);
  return rule;
}

export const automationCommands: RouteGroup = {
  save_automation: async (args, send) => {
    const rule = rule_of(args);
    const given = text(args.id);
    const id = given
      ? (await send('PATCH', rule_path(given), rule), given)
      : id_of(
          await send('POST', `/api/boards/${seg(board_or_last(args) ?? '')}/automations`, rule),
        );
    remember_rules([{ ...remembered_rule(id), ...rule, id }]);
    return id;
  },
  toggle_automation: async (args, send) => {
    const id = text(args.id);
    const rule = await find_rule(id);
    const enabled = !is_false(args.enabled);
    await send('PATCH', rule_path(id), {
      name: rule.name,
      trigger: rule.trigger,
      conditions: rule.conditions,
      actions: rule.actions,
      enabled,
    });
    remember_rules([{ ...rule, enabled }]);
  },
  delete_automation: async (args, send) => {
    const id = text(args.id);
    await send('DELETE', rule_path(id));
    forget_rule(id);
  },
  run_time_automations: async () => EMPTY_RUN(),
  run_date_automations: async () => EMPTY_RUN(),
};
