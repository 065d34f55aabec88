// The writer's state line under its title.
import type { Ms } from '../../board/types';

const clock = (t: Ms) =>
  new Date(t).toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit' });

export function stateLine(dirty: boolean, draft: boolean, savedAt: Ms | null): string {
  if (dirty) return 'Unsaved changes';
  if (draft) return savedAt === null ? 'Draft · not saved yet' : `Draft · saved ${clock(savedAt)}`;
  return savedAt === null ? 'Saved' : `Saved ${clock(savedAt)}`;
}
