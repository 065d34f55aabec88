// The company configuration the sign-in screen is drawn from. It stays unset until something
// sets it: then the title is the product's, the address the built-in one and sign-up offered.

import { read_json } from './localKeys';
import { server_host_name, team_server_address } from './serverAddress';

export const COMPANY_CONFIG_KEY = 'velora.company.config';

export interface CompanyConfig {
  company_name: string;
  url: string;
  signup_mode: string;
  support_email: string;
}

export function company_config(): CompanyConfig {
  const raw = read_json<Record<string, unknown>>(COMPANY_CONFIG_KEY);
  const r = raw && typeof raw === 'object' ? raw : {};
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return {
    company_name: text(r.company_name),
    url: text(r.url),
    signup_mode: text(r.signup_mode),
    support_email: text(r.support_email),
  };
}

export const sign_in_address = (c: CompanyConfig) => c.url || team_server_address;
export const sign_in_title = (c: CompanyConfig) => c.company_name || 'Velora Nexa';
export const create_tab_disabled = (c: CompanyConfig) => c.signup_mode === 'closed';
export const CLOSED_SIGNUP_TOOLTIP = 'This team only allows accounts created by an administrator.';

export function connected_line(c: CompanyConfig): string {
  return 'Connected to ' + (c.company_name || c.url || server_host_name()) + '.';
}
