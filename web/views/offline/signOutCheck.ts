// Signing out deletes the offline copy, so changes not yet sent are lost: ask first.
import { offline_queue_length } from '../../team-server/serverTransport';
import { confirm } from '../../ui/Dialog';

export const unsent_text = (n: number) =>
  n +
  ' offline change' +
  (n === 1 ? ' has' : 's have') +
  ' not been sent. Signing out deletes them from this computer.';

/** True when signing out may go ahead. */
export async function may_sign_out(): Promise<boolean> {
  const n = offline_queue_length();
  if (n === 0) return true;
  return confirm(unsent_text(n), { confirmText: 'Sign out anyway', danger: true });
}
