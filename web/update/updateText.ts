// The pure rules of the update notice: which records show, the size text and the notes.
export interface UpdateInfo {
  current: string;
  latest: string;
  available: boolean;
  mandatory: boolean;
  notes: string;
  released: string;
  url: string;
  size: number;
  sha256: string;
  checked_at: string;
}

export const SKIPPED_KEY = 'velora.update.skipped';
const MB = 1_048_576;

export function sizeText(size: number | null | undefined): string {
  if (typeof size !== 'number' || !(size > 0)) return '';
  if (size < MB) return `${Math.round(size / 1024)} KB`;
  const mb = size / MB;
  if (size < 10 * MB) return `${mb.toFixed(1)} MB`;
  return `${Math.round(mb)} MB`;
}

export type ReleaseNotes =
  { kind: 'none' } | { kind: 'list'; lines: string[] } | { kind: 'paragraphs'; lines: string[] };

const BULLET = /^[-*•]\s?/;

export function releaseNotes(notes: string | null | undefined): ReleaseNotes {
  const lines = (notes ?? '')
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== '');
  if (lines.length === 0) return { kind: 'none' };
  const bullets = lines.filter((l) => BULLET.test(l));
  if (bullets.length >= 2)
    return { kind: 'list', lines: bullets.map((l) => l.replace(BULLET, '')) };
  return { kind: 'paragraphs', lines };
}

export function readSkipped(): string | null {
  try {
    return localStorage.getItem(SKIPPED_KEY);
  } catch {
    return null;
  }
}

export function writeSkipped(latest: string): void {
  try {
    localStorage.setItem(SKIPPED_KEY, latest);
  } catch {
    // storage unavailable: the version is offered again next time
  }
}

/** Whether an offered record is shown: available, and not the skipped version unless required. */
export function shouldOffer(info: unknown, skipped: string | null): info is UpdateInfo {
  if (typeof info !== 'object' || info === null) return false;
  const r = info as Partial<UpdateInfo>;
  if (r.available !== true) return false;
  return r.mandatory === true || skipped !== r.latest;
}
