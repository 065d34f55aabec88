// Saved board templates and document templates, personal or published to the company.

import { server_request } from '../serverRequest';
import { id_of, is_false, list_of, or_default, seg, text } from './args';
import { named_board } from './boardArgs';
import type { RouteGroup } from './route';

// The front end names the built-in project templates "project"; the server keeps them as
// "board" beside the document ones, "doc".
const builtin_kind = (kind: unknown) => (kind === 'project' || kind === 'board' ? 'board' : 'doc');

export const templateCommands: RouteGroup = {
  list_templates: async () => list_of(await server_request('GET', '/api/templates'), 'templates'),
  template_overview: async () => server_request('GET', '/api/templates'),
  save_as_template: async (args, send) =>
    id_of(
      await send('POST', `/api/boards/${seg(named_board(args) ?? '')}/templates`, {
        name: text(args.name),
        category: or_default(args.category, null),
        scope: args.scope === 'items' ? 'items' : 'structure',
        visibility: or_default(args.visibility, null),
      }),
    ),
  template_update: async (args, send) =>
    send('PATCH', `/api/templates/${seg(args.id)}`, {
      name: or_default(args.name, null),
      visibility: or_default(args.visibility, null),
    }),
  template_builtin_set: async (args, send) =>
    send('POST', '/api/template-builtins', {
      kind: builtin_kind(args.kind),
      key: text(args.key),
      hidden: Boolean(args.hidden),
    }),
  apply_saved_template: async (args, send) => {
    await send('POST', `/api/boards/${seg(named_board(args) ?? '')}/apply-template`, {
      template_id: text(args.templateId),
      replace: !is_false(args.replace),
    });
  },
  delete_template: async (args, send) => {
    await send('DELETE', `/api/templates/${seg(args.id)}`);
  },
  doc_templates_list: async () => server_request('GET', '/api/doc-templates'),
  doc_template_save: async (args, send) =>
    send('POST', '/api/doc-templates', {
      template: or_default(args.template, {}),
      visibility: or_default(args.visibility, null),
    }),
  doc_template_delete: async (args, send) => {
    await send('DELETE', `/api/doc-templates/${seg(args.id)}`);
  },
};
