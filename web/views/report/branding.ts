// The report branding kept in local storage: company, client, logo, accent and footer.
import { BRANDING_CHANGED, BRANDING_KEY } from '../../ui/navigation/mirroredData';

export { BRANDING_KEY };

export interface ReportBranding {
  company: string;
  client: string;
  logo: string;
  accent: string;
  footer: string;
}

export const DEFAULT_REPORT_ACCENT = '#3B6EF3';
export const DEFAULT_FOOTER = 'Commercial in confidence';

export const DEFAULT_BRANDING: Readonly<ReportBranding> = Object.freeze({
  company: '',
  client: '',
  logo: '',
  accent: DEFAULT_REPORT_ACCENT,
  footer: '',
});

const SIX_DIGIT = /^#[0-9a-fA-F]{6}$/;

/** The accent as a six-digit colour; anything else (it goes into a style sheet) is the default. */
export function accentOf(value: unknown): string {
  return typeof value === 'string' && SIX_DIGIT.test(value) ? value : DEFAULT_REPORT_ACCENT;
}

// Only an embedded picture can be the logo: no address the page would fetch.
const LOGO = /^data:image\/(png|jpeg|gif|webp|svg\+xml);base64,[A-Za-z0-9+/=]+$/;

export function logoOf(value: unknown): string {
  return typeof value === 'string' && LOGO.test(value) ? value : '';
}

const store = (): Storage | null => {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
};

export function readBranding(): ReportBranding {
  let raw: unknown;
  try {
    raw = JSON.parse(store()?.getItem(BRANDING_KEY) ?? 'null');
  } catch {
    raw = null;
  }
  const out: ReportBranding = { ...DEFAULT_BRANDING };
  if (typeof raw === 'object' && raw !== null && !Array.isArray(raw)) {
    const r = raw as Record<string, unknown>;
    for (const k of Object.keys(out) as (keyof ReportBranding)[]) {
      if (typeof r[k] === 'string') out[k] = r[k];
    }
  }
  return out;
}

/** False when the storage refused it (full or blocked); the old branding then stays. */
export function writeBranding(b: ReportBranding): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.setItem(BRANDING_KEY, JSON.stringify(b));
    globalThis.dispatchEvent?.(new Event(BRANDING_CHANGED));
    return true;
  } catch {
    return false;
  }
}

export function footerText(b: Pick<ReportBranding, 'footer'>): string {
  return b.footer.trim() || DEFAULT_FOOTER;
}
