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

export {
  EMAIL_POLICY_KEY,
  type EmailPolicy,
  emailPolicy,
  shownEmail,
} from '../../team-server/emailDisplay';

// The role choice and custom text the form starts with for a contact.
export function roleChoice(role: string | undefined): { choice: string; custom: string } {
  if (role === undefined) return { choice: ROLES[0], custom: '' };
  return ROLES.includes(role) ? { choice: role, custom: '' } : { choice: CUSTOM, custom: role };
}

export function sortContacts(list: Contact[]): Contact[] {
  return [...list].sort((a, b) => (a.name ?? '').localeCompare(b.name ?? ''));
}
