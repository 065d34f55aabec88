// What the forum reads of other team pages: the cached company policy and the people list.
// Kept behind these two functions so that the shared modules can take their place.
import { read_json } from '../../team-server/localKeys';
import { server_request } from '../../team-server/serverRequest';

const POLICY_KEY = 'velora.policy.v1';

export function cached_policy(): Record<string, unknown> | null {
  const p = read_json<Record<string, unknown>>(POLICY_KEY);
  return p && typeof p === 'object' ? p : null;
}

/** Id → name of the company's people; empty when they cannot be read. */
export async function people_names(): Promise<Map<string, string>> {
  try {
    const reply = await server_request<{ people?: unknown[] }>('GET', '/api/nexa/people');
    const out = new Map<string, string>();
    for (const p of Array.isArray(reply?.people) ? reply.people : []) {
      const r = (p ?? {}) as { id?: unknown; name?: unknown };
      if (r.id !== undefined && r.id !== null) out.set(String(r.id), String(r.name ?? ''));
    }
    return out;
  } catch {
    return new Map();
  }
}
