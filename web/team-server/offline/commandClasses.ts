// Which routed commands read, which need the server, and the temporary ids of offline records.

const READ_PREFIXES = [
  'list_',
  'get_',
  'notes_list',
  'notes_due',
  'programmes_list',
  'audit_log',
  'recycle_bin',
  'baseline_variance',
  'cost_rollup',
  'template_overview',
  'doc_templates_list',
  'roster_list',
  'search_items',
  'compute_schedule',
];
const ONLINE_ONLY_PREFIXES = ['purge_', 'erase_', 'run_'];
const ONLINE_ONLY = new Set(['open_attachment', 'attach_files', 'undo_audit']);

export const is_read_command = (cmd: string) => READ_PREFIXES.some((p) => cmd.startsWith(p));

export const is_online_only = (cmd: string) =>
  ONLINE_ONLY.has(cmd) || ONLINE_ONLY_PREFIXES.some((p) => cmd.startsWith(p));

export const answers_empty_list = (cmd: string) => cmd.endsWith('_list') || cmd.startsWith('list_');

export const cache_key = (cmd: string, args: Record<string, unknown>) =>
  cmd + '|' + JSON.stringify(args ?? {});

const TEMP_ID = /^off-[a-z0-9]+$/;
const QUOTED_TEMP_ID = /"off-[a-z0-9]+"/;

export const is_temp_id = (v: unknown): v is string => typeof v === 'string' && TEMP_ID.test(v);
export const mentions_temp_id = (args: unknown) => QUOTED_TEMP_ID.test(JSON.stringify(args ?? {}));

export function random_base36(n: number): string {
  const bytes = crypto.getRandomValues(new Uint8Array(n));
  return Array.from(bytes, (b) => (b % 36).toString(36)).join('');
}

export const new_temp_id = () => 'off-' + random_base36(8);

/** Every text equal to a mapped temporary id replaced, at any depth. */
export function map_temp_ids(value: unknown, ids: ReadonlyMap<string, string>): unknown {
  if (typeof value === 'string') return ids.get(value) ?? value;
  if (Array.isArray(value)) return value.map((v) => map_temp_ids(v, ids));
  if (value && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const [k, v] of Object.entries(value)) out[k] = map_temp_ids(v, ids);
    return out;
  }
  return value;
}

/** The temporary ids still in a value after mapping. */
export function unmapped_temp_ids(value: unknown): string[] {
  return JSON.stringify(value ?? null).match(/off-[a-z0-9]{8}/g) ?? [];
}
