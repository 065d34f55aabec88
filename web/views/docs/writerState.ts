// The writer's state line under its title, and what its colour picker shows.
import type { Ms } from '../../board/types';
import { safeAccent } from '../../documents/model';

const clock = (t: Ms) =>
  new Date(t).toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit' });

export function stateLine(dirty: boolean, draft: boolean, savedAt: Ms | null): string {
  if (dirty) return 'Unsaved changes';
  if (draft) return savedAt === null ? 'Draft · not saved yet' : `Draft · saved ${clock(savedAt)}`;
  return savedAt === null ? 'Saved' : `Saved ${clock(savedAt)}`;
}

/** The colour picker takes #rrggbb only; shorter and longer hex accents are shown as that. */
export function colourInputValue(accent: string): string {
  const hex = safeAccent(accent).slice(1);
  if (hex.length === 3 || hex.length === 4)
    return `#${[...hex.slice(0, 3)].map((c) => c + c).join('')}`;
  return `#${hex.slice(0, 6).padEnd(6, '0')}`;
}
