// Every team-server route the client calls, and how its reply is held to the real server's:
// recorded by serverReplies.test.ts (`reply`, the recording's name; for an event stream, its
// first event's name and data), answered through the routed
// command in teamServerEquivalence.test.ts (`routed`), or neither, with the reason (`unrecorded`).
// serverReplies.test.ts fails when the client's source names an /api/ path no row covers.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

export interface ClientRoute {
  /** Method and path, a `{name}` for each part that varies. */
  route: string;
  reply?: string;
  routed?: string;
  unrecorded?: string;
}

const FILE = 'a file download, not JSON';

export const CLIENT_ROUTES: ClientRoute[] = [
  // Signing in, out and up; a server's first set-up.
  { route: 'GET /api/server-info', reply: 'server-info' },
  { route: 'GET /api/health', reply: 'health' },
  { route: 'GET /api/setup/status', reply: 'setup-status' },
  { route: 'POST /api/setup', reply: 'setup' },
  { route: 'GET /api/join/info', reply: 'join-info' },
  { route: 'POST /api/join/signup', reply: 'join-signup' },
  { route: 'POST /api/auth/login', reply: 'login' },
  { route: 'GET /api/auth/me', reply: 'me' },
  { route: 'POST /api/auth/logout', reply: 'logout' },
  { route: 'POST /api/auth/password/forced', reply: 'password-forced' },
  { route: 'POST /api/auth/password/forgot', reply: 'password-forgot' },
  { route: 'POST /api/auth/password/reset', reply: 'password-reset' },
  { route: 'POST /api/device/wipe-check', reply: 'wipe-check' },
  { route: 'POST /api/streams/ticket', reply: 'stream-ticket' },
  { route: 'GET /api/me/prefs', reply: 'prefs' },
  { route: 'POST /api/me/prefs', reply: 'prefs-save' },

  // Two-factor sign-in.
  { route: 'GET /api/auth/mfa/methods', reply: 'mfa-methods' },
  { route: 'GET /api/auth/mfa/status', reply: 'mfa-status' },
  { route: 'POST /api/auth/mfa/enrol/begin', reply: 'mfa-enrol-begin' },
  { route: 'POST /api/auth/mfa/enrol/start', reply: 'mfa-enrol-start' },
  { route: 'POST /api/auth/mfa/enrol/confirm', reply: 'mfa-enrol-confirm' },
  { route: 'POST /api/auth/mfa/verify', reply: 'mfa-verify' },
  { route: 'POST /api/auth/mfa/recovery', reply: 'mfa-recovery' },
  { route: 'POST /api/auth/mfa/disable', reply: 'mfa-disable' },
  { route: 'POST /api/auth/mfa/resend', reply: 'mfa-resend' },

  // The account.
  { route: 'PATCH /api/account', reply: 'account-save' },
  { route: 'POST /api/account/password', reply: 'account-password' },
  { route: 'GET /api/account/sessions', reply: 'account-sessions' },
  { route: 'POST /api/account/sessions/revoke-others', reply: 'account-sessions-revoke' },

  // Projects, their people and their live state.
  { route: 'GET /api/boards', reply: 'boards' },
  { route: 'POST /api/boards', reply: 'boards-create' },
  { route: 'GET /api/boards/{b}', reply: 'board' },
  { route: 'PATCH /api/boards/{b}', reply: 'board-save' },
  { route: 'GET /api/boards/{b}/changes', reply: 'board-changes' },
  { route: 'GET /api/boards/{b}/members', reply: 'board-members' },
  { route: 'POST /api/boards/{b}/members', reply: 'board-members-set' },
  { route: 'DELETE /api/boards/{b}/members/{u}', reply: 'board-members-remove' },
  { route: 'POST /api/boards/{b}/access-requests', reply: 'access-request-create' },
  { route: 'GET /api/access-requests', reply: 'access-requests' },
  { route: 'GET /api/access-requests/mine', reply: 'access-requests-mine' },
  { route: 'PATCH /api/access-requests/{r}', reply: 'access-request-answer' },
  { route: 'POST /api/boards/{b}/checkout', reply: 'board-checkout' },
  { route: 'GET /api/boards/{b}/checkouts', reply: 'board-checkouts' },
  { route: 'POST /api/checkouts/{k}/force-release', reply: 'checkout-release' },
  { route: 'GET /api/boards/{b}/comment-counts', reply: 'comment-counts' },
  { route: 'GET /api/boards/{b}/docs/{k}', reply: 'board-doc' },
  { route: 'PUT /api/boards/{b}/docs/{k}', reply: 'board-doc-save' },
  { route: 'GET /api/scrum/{b}', reply: 'scrum' },
  { route: 'PUT /api/scrum/{b}', reply: 'scrum-save' },
  { route: 'GET /api/boards/{b}/events', reply: 'board-event' },
  { route: 'GET /api/covers', reply: 'covers' },
  { route: 'POST /api/covers', reply: 'covers-save' },
  { route: 'GET /api/covers/image', reply: 'cover-image' },
  { route: 'GET /api/covers/images', reply: 'cover-images' },
  { route: 'GET /api/files/{f}', unrecorded: FILE },

  // Workspaces.
  { route: 'GET /api/workspaces', reply: 'workspaces' },
  { route: 'POST /api/workspaces', reply: 'workspaces-create' },
  { route: 'GET /api/workspaces/{w}', reply: 'workspace' },
  { route: 'PATCH /api/workspaces/{w}', reply: 'workspace-save' },
  { route: 'DELETE /api/workspaces/{w}', reply: 'workspace-delete' },
  { route: 'GET /api/workspaces/{w}/members', reply: 'workspace-members' },
  { route: 'POST /api/workspaces/{w}/members', reply: 'workspace-members-set' },
  { route: 'DELETE /api/workspaces/{w}/members/{u}', reply: 'workspace-members-remove' },

  // People, connections, tasks and announcements.
  { route: 'GET /api/people', reply: 'people' },
  { route: 'GET /api/users', reply: 'users' },
  { route: 'GET /api/nexa/people', reply: 'nexa-people' },
  { route: 'POST /api/nexa/connections', reply: 'connections-ask' },
  { route: 'POST /api/nexa/connections/respond', reply: 'connections-respond' },
  { route: 'GET /api/nexa/summary', reply: 'nexa-summary' },
  { route: 'GET /api/nexa/shared/{u}', reply: 'nexa-shared' },
  { route: 'GET /api/tasks', reply: 'tasks' },
  { route: 'POST /api/tasks', reply: 'tasks-save' },
  { route: 'POST /api/tasks/{t}/complete', reply: 'task-complete' },
  { route: 'GET /api/tasks/{t}/updates', reply: 'task-updates' },
  { route: 'POST /api/tasks/{t}/updates', reply: 'task-updates-add' },
  { route: 'DELETE /api/tasks/{t}', reply: 'task-delete' },
  { route: 'GET /api/announcements', reply: 'announcements' },
  { route: 'POST /api/announcements', reply: 'announcements-save' },
  { route: 'POST /api/announcements/{a}/read', reply: 'announcement-read' },
  { route: 'POST /api/announcements/{a}/ack', reply: 'announcement-ack' },
  { route: 'DELETE /api/announcements/{a}', reply: 'announcement-delete' },

  // The forum and jobs.
  { route: 'GET /api/nexa/threads', reply: 'forum-threads' },
  { route: 'POST /api/nexa/threads', reply: 'forum-threads-create' },
  { route: 'GET /api/nexa/threads/{t}', reply: 'forum-thread' },
  { route: 'PATCH /api/nexa/threads/{t}', reply: 'forum-thread-save' },
  { route: 'DELETE /api/nexa/threads/{t}', reply: 'forum-thread-delete' },
  { route: 'POST /api/nexa/threads/{t}/posts', reply: 'forum-reply' },
  { route: 'PATCH /api/nexa/threads/{t}/moderate', reply: 'forum-moderate' },
  { route: 'POST /api/nexa/threads/{t}/poll', reply: 'forum-poll-vote' },
  { route: 'PATCH /api/nexa/posts/{p}', reply: 'forum-reply-save' },
  { route: 'DELETE /api/nexa/posts/{p}', reply: 'forum-reply-delete' },
  { route: 'POST /api/nexa/vote', reply: 'forum-vote' },
  { route: 'GET /api/nexa/forum-admins', reply: 'forum-admins' },
  { route: 'POST /api/nexa/forum-admins', reply: 'forum-admins-set' },
  { route: 'GET /api/nexa/jobs', reply: 'jobs' },
  { route: 'POST /api/nexa/jobs', reply: 'jobs-create' },
  { route: 'GET /api/nexa/jobs/{j}', reply: 'job' },
  { route: 'PUT /api/nexa/jobs/{j}', reply: 'job-save' },
  { route: 'DELETE /api/nexa/jobs/{j}', reply: 'job-delete' },
  { route: 'POST /api/nexa/jobs/{j}/apply', reply: 'job-apply' },
  { route: 'DELETE /api/nexa/jobs/{j}/apply', reply: 'job-withdraw' },
  { route: 'GET /api/nexa/jobs/{j}/applications', reply: 'job-applications' },
  { route: 'GET /api/nexa/jobs/{j}/applications/{a}/cv', unrecorded: FILE },

  // Chat, item comments and the links between them.
  { route: 'GET /api/chat/channels', reply: 'chat-channels' },
  { route: 'POST /api/chat/channels', reply: 'chat-channels-create' },
  { route: 'POST /api/chat/channels/{c}/join', reply: 'chat-join' },
  { route: 'GET /api/chat/channels/{c}/members', reply: 'chat-members' },
  { route: 'POST /api/chat/channels/{c}/members', reply: 'chat-members-add' },
  { route: 'GET /api/chat/channels/{c}/messages', reply: 'chat-messages' },
  { route: 'POST /api/chat/channels/{c}/messages', reply: 'chat-send' },
  { route: 'POST /api/chat/channels/{c}/read', reply: 'chat-read' },
  { route: 'POST /api/chat/channels/{c}/typing', reply: 'chat-typing' },
  { route: 'PATCH /api/chat/messages/{m}', reply: 'chat-message-edit' },
  { route: 'DELETE /api/chat/messages/{m}', reply: 'chat-message-delete' },
  { route: 'POST /api/chat/messages/{m}/reactions', reply: 'chat-react' },
  { route: 'POST /api/chat/dm', reply: 'chat-dm' },
  { route: 'GET /api/chat/directory', reply: 'chat-directory' },
  { route: 'POST /api/chat/presence', reply: 'chat-presence' },
  { route: 'GET /api/chat/mentions', reply: 'chat-mentions' },
  { route: 'POST /api/chat/mentions/read', reply: 'chat-mentions-read' },
  { route: 'GET /api/chat/events', reply: 'chat-event' },
  { route: 'GET /api/links/boards', reply: 'links-boards' },
  { route: 'GET /api/links/items', reply: 'links-items' },
  { route: 'GET /api/links/resolve', reply: 'links-resolve' },
  { route: 'GET /api/items/{i}/comments', reply: 'comments' },
  { route: 'POST /api/items/{i}/comments', reply: 'comments-add' },
  { route: 'PATCH /api/comments/{c}', reply: 'comment-edit' },
  { route: 'POST /api/comments/{c}/resolve', reply: 'comment-resolve' },
  { route: 'DELETE /api/comments/{c}', reply: 'comment-delete' },
  { route: 'GET /api/comments/mentions', reply: 'comment-mentions' },
  { route: 'POST /api/comments/mentions/read', reply: 'comment-mentions-read' },
  { route: 'GET /api/notifications', reply: 'notifications' },
  { route: 'POST /api/notifications/read', reply: 'notifications-read' },
  { route: 'POST /api/notifications/{n}/read', reply: 'notification-read' },
  { route: 'POST /api/notifications/clear', reply: 'notifications-clear' },
  { route: 'GET /api/notifications/events', reply: 'notification-event' },

  // The company and its administration.
  { route: 'GET /api/company', reply: 'company' },
  { route: 'PATCH /api/company', reply: 'company-save' },
  { route: 'GET /api/policy', reply: 'policy' },
  { route: 'PATCH /api/admin/policy', reply: 'policy-save' },
  { route: 'GET /api/branding', reply: 'branding' },
  { route: 'PUT /api/admin/branding', reply: 'branding-save' },
  { route: 'GET /api/admin/delivery', reply: 'delivery' },
  { route: 'PUT /api/admin/delivery', reply: 'delivery-save' },
  { route: 'POST /api/admin/delivery/test', reply: 'delivery-test' },
  { route: 'GET /api/admin/audit', reply: 'admin-audit' },
  { route: 'GET /api/admin/content', reply: 'admin-content' },
  { route: 'DELETE /api/admin/boards/{b}', reply: 'admin-board-delete' },
  { route: 'POST /api/admin/boards/{b}/transfer', reply: 'admin-board-transfer' },
  { route: 'DELETE /api/admin/workspaces/{w}', reply: 'admin-workspace-delete' },
  { route: 'POST /api/admin/workspaces/{w}/owner', reply: 'admin-workspace-owner' },
  { route: 'GET /api/admin/backups', reply: 'backups' },
  { route: 'POST /api/admin/backups/run', reply: 'backups-run' },
  { route: 'GET /api/admin/backups/{b}/download', unrecorded: FILE },
  { route: 'POST /api/users', reply: 'users-add' },
  { route: 'PATCH /api/users/{u}', reply: 'user-save' },
  { route: 'POST /api/users/{u}/reset-password', reply: 'user-reset-password' },
  { route: 'POST /api/users/{u}/approve', reply: 'user-approve' },
  { route: 'POST /api/users/{u}/reject', reply: 'user-reject' },
  { route: 'POST /api/admin/users/{u}/remove', reply: 'user-remove' },
  { route: 'GET /api/admin/users/{u}/export', reply: 'user-export' },
  { route: 'GET /api/admin/users/report', reply: 'users-report' },
  { route: 'GET /api/admin/banned-emails', reply: 'banned-emails' },
  { route: 'DELETE /api/admin/banned-emails/{e}', reply: 'banned-emails-remove' },
  { route: 'GET /api/devices', reply: 'devices' },
  { route: 'PATCH /api/devices/{d}', reply: 'device-save' },
  { route: 'POST /api/devices/{d}/revoke', reply: 'device-revoke' },
  { route: 'POST /api/devices/{d}/wipe', reply: 'device-wipe' },

  // The desktop's own commands, sent as requests while signed in.
  { route: 'POST /api/boards/{b}/apply-template', routed: 'apply_saved_template' },
  { route: 'DELETE /api/boards/{b}', routed: 'delete_board' },
  { route: 'POST /api/boards/{b}/archive', routed: 'archive_board' },
  { route: 'POST /api/boards/{b}/restore', routed: 'restore_deleted_board' },
  { route: 'GET /api/boards-deleted', routed: 'list_deleted_boards' },
  { route: 'GET /api/boards/{b}/activity', routed: 'audit_log' },
  { route: 'GET /api/boards/{b}/automations', routed: 'get_board' },
  { route: 'POST /api/boards/{b}/automations', routed: 'save_automation' },
  { route: 'PATCH /api/automations/{a}', routed: 'toggle_automation' },
  { route: 'DELETE /api/automations/{a}', routed: 'delete_automation' },
  { route: 'POST /api/boards/{b}/cells', routed: 'set_cell' },
  { route: 'POST /api/boards/{b}/files', routed: 'attach_files' },
  { route: 'DELETE /api/files/{f}', routed: 'remove_attachment' },
  { route: 'POST /api/boards/{b}/items', routed: 'create_item' },
  { route: 'PATCH /api/items/{i}', routed: 'update_item' },
  { route: 'DELETE /api/items/{i}', routed: 'delete_item' },
  { route: 'POST /api/items/{i}/restore', routed: 'restore_item' },
  { route: 'POST /api/items/{i}/duplicate', routed: 'duplicate_item' },
  { route: 'POST /api/items/{i}/time', routed: 'log_time' },
  { route: 'POST /api/boards/{b}/groups', routed: 'create_group' },
  { route: 'PATCH /api/groups/{g}', routed: 'update_group' },
  { route: 'DELETE /api/groups/{g}', routed: 'delete_group' },
  { route: 'POST /api/boards/{b}/columns', routed: 'create_column' },
  { route: 'PATCH /api/columns/{c}', routed: 'update_column' },
  { route: 'DELETE /api/columns/{c}', routed: 'delete_column' },
  { route: 'GET /api/boards/{b}/views', routed: 'list_views' },
  { route: 'POST /api/boards/{b}/views', routed: 'save_view' },
  { route: 'DELETE /api/views/{v}', routed: 'delete_view' },
  { route: 'GET /api/boards/{b}/recycle-bin', routed: 'recycle_bin' },
  { route: 'POST /api/boards/{b}/recycle-bin/empty', routed: 'empty_recycle_bin' },
  { route: 'POST /api/privacy/purge', routed: 'purge_deleted' },
  { route: 'POST /api/privacy/erase/{p}', routed: 'erase_person' },
  { route: 'GET /api/search', routed: 'search_items' },
  { route: 'GET /api/notes', routed: 'notes_list' },
  { route: 'POST /api/notes', routed: 'note_save' },
  { route: 'PATCH /api/notes/{n}', routed: 'note_set_pin' },
  { route: 'GET /api/notes/deleted', routed: 'notes_list_deleted' },
  { route: 'POST /api/notes/reorder', routed: 'notes_reorder' },
  { route: 'POST /api/notes/purge', routed: 'notes_purge' },
  { route: 'POST /api/notes/due', routed: 'notes_due' },
  { route: 'GET /api/programmes', routed: 'programmes_list' },
  { route: 'POST /api/programmes', routed: 'programme_save' },
  { route: 'DELETE /api/programmes/{p}', routed: 'programme_delete' },
  { route: 'POST /api/programmes/{p}/archive', routed: 'programme_set_archived' },
  { route: 'PATCH /api/people/{p}', routed: 'upsert_person' },
  { route: 'PUT /api/rates/{p}', routed: 'set_person_rate' },
  { route: 'POST /api/deps', routed: 'set_dependency' },
  { route: 'POST /api/deps/remove', routed: 'remove_dependency' },
  { route: 'POST /api/boards/{b}/schedule', routed: 'compute_schedule' },
  { route: 'POST /api/boards/{b}/baselines', routed: 'save_baseline' },
  { route: 'GET /api/boards/{b}/baselines', routed: 'list_baselines' },
  { route: 'DELETE /api/baselines/{x}', routed: 'delete_baseline' },
  { route: 'GET /api/baselines/{x}/variance', routed: 'baseline_variance' },
  { route: 'PUT /api/boards/{b}/budget', routed: 'set_board_budget' },
  { route: 'GET /api/boards/{b}/costs', routed: 'cost_rollup' },
  { route: 'GET /api/boards/{b}/contacts', routed: 'list_contacts' },
  { route: 'POST /api/boards/{b}/contacts', routed: 'upsert_contact' },
  { route: 'PATCH /api/contacts/{c}', routed: 'upsert_contact' },
  { route: 'DELETE /api/contacts/{c}', routed: 'delete_contact' },
  { route: 'GET /api/boards/{b}/raid', routed: 'list_raid' },
  { route: 'POST /api/boards/{b}/raid', routed: 'upsert_raid' },
  { route: 'PATCH /api/raid/{r}', routed: 'upsert_raid' },
  { route: 'DELETE /api/raid/{r}', routed: 'delete_raid' },
  { route: 'GET /api/raid/{r}/updates', routed: 'list_raid_updates' },
  { route: 'POST /api/raid/{r}/updates', routed: 'add_raid_update' },
  { route: 'DELETE /api/raid-updates/{u}', routed: 'delete_raid_update' },
  { route: 'GET /api/boards/{b}/roster', routed: 'roster_list' },
  { route: 'POST /api/boards/{b}/roster', routed: 'roster_add' },
  { route: 'DELETE /api/roster/{x}', routed: 'roster_remove' },
  { route: 'GET /api/templates', routed: 'list_templates' },
  { route: 'POST /api/boards/{b}/templates', routed: 'save_as_template' },
  { route: 'PATCH /api/templates/{t}', routed: 'template_update' },
  { route: 'DELETE /api/templates/{t}', routed: 'delete_template' },
  { route: 'POST /api/template-builtins', routed: 'template_builtin_set' },
  { route: 'GET /api/doc-templates', routed: 'doc_templates_list' },
  { route: 'POST /api/doc-templates', routed: 'doc_template_save' },
  { route: 'DELETE /api/doc-templates/{d}', routed: 'doc_template_delete' },
];

/** A route's path with each varying part as `{}`. */
export function pathPattern(route: string): string {
  return route.split(' ')[1].replace(/\{[^}]*\}/g, '{}');
}

const SKIP_DIRS = new Set(['node_modules', 'tests', 'testing', 'dist']);

function sourceFiles(dir: string): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    const at = join(dir, name);
    if (statSync(at).isDirectory()) {
      if (!SKIP_DIRS.has(name) && !name.startsWith('.')) out.push(...sourceFiles(at));
    } else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) && !name.endsWith('.d.ts')) {
      out.push(at);
    }
  }
  return out;
}

/** The end of a balanced bracket run that opens at `at`. */
function closing(text: string, at: number): number {
  const open = text[at];
  const close = open === '(' ? ')' : open === '{' ? '}' : ']';
  let depth = 0;
  for (let i = at; i < text.length; i++) {
    if (text[i] === open) depth++;
    else if (text[i] === close && --depth === 0) return i;
  }
  return text.length - 1;
}

/** A string literal at `at` (quote or backtick): its text with each `${…}` as `{}`, and where
 *  it ends. */
function literal(text: string, at: number): { value: string; end: number } {
  const quote = text[at];
  let value = '';
  let i = at + 1;
  while (i < text.length && text[i] !== quote) {
    if (text[i] === '\\') {
      value += text[i + 1];
      i += 2;
    } else if (quote === '`' && text.startsWith('${', i)) {
      value += '{}';
      i = closing(text, i + 1) + 1;
    } else {
      value += text[i++];
    }
  }
  return { value, end: i + 1 };
}

/** The path an /api/ literal starts, joined with what `+` adds after it: literals as they
 *  stand, anything else (a call, a name) as one `{}`. Queries are left out. */
function pathAt(text: string, at: number): string {
  let { value, end } = literal(text, at);
  for (;;) {
    const plus = /^\s*\+\s*/.exec(text.slice(end, end + 200));
    if (!plus) break;
    let i = end + plus[0].length;
    if (`'"\``.includes(text[i])) {
      const next = literal(text, i);
      value += next.value;
      end = next.end;
      continue;
    }
    const name = /^[\w$.]+/.exec(text.slice(i, i + 200));
    if (!name) break;
    i += name[0].length;
    if (text[i] === '(') i = closing(text, i) + 1;
    value += '{}';
    end = i;
  }
  return value.split('?')[0];
}

/** Each /api/ path the client's source names, with the files that name it. */
export function clientApiPaths(root: string): Map<string, string[]> {
  const found = new Map<string, string[]>();
  for (const file of sourceFiles(root)) {
    const text = readFileSync(file, 'utf8');
    for (const m of text.matchAll(/['"`]\/api\//g)) {
      const path = pathAt(text, m.index);
      const where = relative(root, file);
      found.set(path, [...new Set([...(found.get(path) ?? []), where])]);
    }
  }
  return found;
}

/** Whether a route of the table answers a path the source names: each `{}` of the source
 *  stands for one part, and a path that ends in `/` or `{}` may be continued elsewhere. */
export function routeCovers(route: string, sourcePath: string): boolean {
  const table = pathPattern(route);
  const parts = sourcePath.split(/(\{\})/).filter((p) => p !== '');
  const body = parts
    .map((p) => (p === '{}' ? '[^/]+' : p.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')))
    .join('');
  const rest = sourcePath.endsWith('/') ? '.+' : sourcePath.endsWith('{}') ? '(/.*)?' : '';
  return new RegExp('^' + body + rest + '$').test(table);
}
