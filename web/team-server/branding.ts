// The company's branding: logos, icon and name from the team server, kept locally so the next
// start shows them at once. Addresses pass the picture rule; anything else falls back to the
// program's embedded images.

import { local_remove, local_set, read_json } from './localKeys';
import { safe_picture } from './pictureRule';
import { server_request } from './serverRequest';
import { stored_user } from './serverUser';

export const BRAND_KEY = 'velora.brand.company';
export const BRAND_EVENT = 'velora:brand-logo';
export const EMBEDDED_LOGO = '/velora-logo-dark.png';
export const EMBEDDED_ICON = '/velora-icon.png';
export const FIRST_BRANDING_MS = 1500;
export const BRANDING_EVERY_MS = 300000;

const OLD_KEYS = ['velora.brand.logo', 'velora.brand.icon', 'velora.brand.name'];

export interface Branding {
  logo_dark: string;
  logo_light: string;
  icon: string;
  name: string;
  can_edit?: boolean;
}

const DEFAULTS: Branding = { logo_dark: '', logo_light: '', icon: '', name: '' };

function normalise(raw: unknown): Branding {
  const r = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  const out: Branding = {
    logo_dark: text(r.logo_dark),
    logo_light: text(r.logo_light),
    icon: text(r.icon),
    name: text(r.name),
  };
  if (typeof r.can_edit === 'boolean') out.can_edit = r.can_edit;
  return out;
}

function read_stored(): Branding {
  for (const k of OLD_KEYS) local_remove(k);
  return { ...DEFAULTS, ...normalise(read_json(BRAND_KEY)) };
}

let branding: Branding = read_stored();

export function branding_record(): Branding {
  return { ...branding };
}

/** The logo to draw: the company's dark logo, else the embedded one. */
export function brand_logo(): string {
  return safe_picture(branding.logo_dark) ?? EMBEDDED_LOGO;
}

export function brand_icon(): string {
  return safe_picture(branding.icon) ?? EMBEDDED_ICON;
}

export function brand_name(): string {
  return branding.name;
}

/** Points the page's favicon at the icon, adding the link when the page has none. */
export function apply_favicon(): void {
  if (typeof document === 'undefined') return;
  let link = document.querySelector<HTMLLinkElement>('link[rel~="icon"]');
  if (!link) {
    link = document.createElement('link');
    link.rel = 'icon';
    document.head.appendChild(link);
  }
  link.href = brand_icon();
}

/** Stores a new branding, redraws the logos and the favicon. */
export function save_branding(record: unknown): void {
  branding = normalise(record);
  local_set(BRAND_KEY, JSON.stringify(branding));
  window.dispatchEvent(new CustomEvent(BRAND_EVENT));
  apply_favicon();
}

export async function refresh_branding(): Promise<void> {
  if (!stored_user()) return;
  try {
    save_branding(await server_request('GET', '/api/branding'));
  } catch {
    // The stored branding stays.
  }
}

/** The branding timers, and a redraw of the logos whenever the theme changes. */
export function start_branding(): () => void {
  const first = setTimeout(() => {
    apply_favicon();
    void refresh_branding();
  }, FIRST_BRANDING_MS);
  const every = setInterval(() => void refresh_branding(), BRANDING_EVERY_MS);
  const observer = new MutationObserver(() => window.dispatchEvent(new CustomEvent(BRAND_EVENT)));
  observer.observe(document.documentElement, {
    attributes: true,
    attributeFilter: ['data-theme', 'style', 'class'],
  });
  return () => {
    clearTimeout(first);
    clearInterval(every);
    observer.disconnect();
  };
}

/** Re-reads the stored branding (tests, another window's change). */
export function reload_branding(): void {
  branding = read_stored();
}
