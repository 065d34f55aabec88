// The connection page's steps that are not drawing: finding out what the typed address holds,
// and what its join information offers.

import { join_info, setup_status, test_server_address, type JoinInfo } from './anonymousCalls';
import { ServerError } from './serverError';

export const COULD_NOT_REACH = 'Could not reach that address.';

export interface AddressFound {
  address: string;
  step: 'claim' | 'signin';
  join: JoinInfo | null;
}

/** Continue on the address form: test it, ask whether it needs set-up, read how to join. */
export async function continue_with_address(typed: string): Promise<AddressFound> {
  const address = typed.trim().replace(/\/+$/, '');
  const test = await test_server_address(address);
  if (!test.ok) throw new ServerError(test.error || COULD_NOT_REACH, 0);
  const { needs_setup } = await setup_status(address);
  if (needs_setup) return { address, step: 'claim', join: null };
  let join: JoinInfo | null = null;
  try {
    join = await join_info(address);
  } catch {
    // Without it the page still signs in, under a plain title and with no create tab.
  }
  return { address, step: 'signin', join };
}

export function self_signup_offered(join: JoinInfo | null): boolean {
  return join?.signup === 'open' || join?.signup === 'approval';
}

export function join_title(join: JoinInfo | null): string {
  return join?.team_name || 'Join this team';
}

export function allowed_domains_note(join: JoinInfo | null): string | null {
  const domains = join?.allowed_domains ?? [];
  if (domains.length === 0) return null;
  return (
    'This server only accepts email addresses ending in ' +
    domains.map((d) => '@' + d).join(', ') +
    '.'
  );
}
