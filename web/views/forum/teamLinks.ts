// What the forum reads of other team pages: the cached company policy and the people's names.
import { names_by_id } from '../../team-server/people';
import { policy } from '../../team-server/policy';

export function cached_policy(): Record<string, unknown> | null {
  return policy();
}

/** Id → name of the company's people; empty when they cannot be read. */
export async function people_names(): Promise<Map<string, string>> {
  return new Map(Object.entries(await names_by_id()));
}
