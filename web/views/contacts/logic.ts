// Contacts rules with no UI: roles, avatars and how an address is shown.
import { firstGrapheme, graphemes } from '../../board/initials';
import { hash31 } from '../raid/logic';

export interface Contact {
  id: string;
  board_id?: string;
  name: string;
  role: string;
  company: string;
  email: string;
  phone: string;
  notes: string;
}

export const ROLES = [
  'Customer Contact',
  'Project Manager',
  'Supplier',
  'Supplier Project Manager',
  'Supplier I.T Contact',
  'Supplier Admin',
  'Account Manager',
  'Finance Contact',
  'Stakeholder',
];
export const CUSTOM = '__custom__';

export function contactInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  if (words.length === 1) return graphemes(words[0]).slice(0, 2).join('').toUpperCase();
  return (firstGrapheme(words[0]) + firstGrapheme(words[words.length - 1])).toUpperCase();
}

export function contactColour(c: Pick<Contact, 'id' | 'name'>): string {
  return `hsl(${hash31(c.id || c.name) % 360} 62% 46%)`;
}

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
  const at = address.lastIndexOf('@');
  if (at <= 0 || at === address.length - 1) {
    return '•'.repeat(Math.min(6, Math.max(3, address.length)));
  }
  const local = address.slice(0, at);
  const head = local.length === 1 ? '' : local[0];
  return `${head}•••@${address.slice(at + 1)}`;
}

// The role choice and custom text the form starts with for a contact.
export function roleChoice(role: string | undefined): { choice: string; custom: string } {
  if (role === undefined) return { choice: ROLES[0], custom: '' };
  return ROLES.includes(role) ? { choice: role, custom: '' } : { choice: CUSTOM, custom: role };
}

export function sortContacts(list: Contact[]): Contact[] {
  return [...list].sort((a, b) => (a.name ?? '').localeCompare(b.name ?? ''));
}
