// How a colleague's e-mail address is shown: masked unless the user chose otherwise, so a
// shared screen does not hand out addresses.

export type EmailPolicy = 'mask' | 'hidden' | 'full';
export const EMAIL_POLICY_KEY = 'velora.nexa.emailPolicy';

export function emailPolicy(): EmailPolicy {
  try {
    const v = localStorage.getItem(EMAIL_POLICY_KEY);
    return v === 'hidden' || v === 'full' ? v : 'mask';
  } catch {
    return 'mask';
  }
}

export function shownEmail(address: string, policy: EmailPolicy): string {
  if (!address) return '';
  if (policy === 'full') return address;
  if (policy === 'hidden') return 'Hidden';
  const chars = Array.from(address);
  if (address.indexOf('@', 1) < 0) {
    return '•'.repeat(Math.min(6, Math.max(3, chars.length)));
  }
  const at = address.lastIndexOf('@');
  const local = Array.from(address.slice(0, at));
  const head = local.length === 1 ? '' : local[0];
  return `${head}•••@${address.slice(at + 1)}`;
}

/** The mail link offered beside an address, only when addresses are shown in full. */
export function mailLink(address: string, policy: EmailPolicy): string | null {
  return policy === 'full' && address ? 'mailto:' + address : null;
}
