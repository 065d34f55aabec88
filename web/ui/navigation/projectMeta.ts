// The details a new project was given that the board's row does not hold: description, colour,
// start. The mirror copies them into the database's settings.
import type { Id } from '../../board/types';
import { isPlainObject, readLocal, writeLocal } from './localKeys';
import { PROJ_META_CHANGED, PROJ_META_KEY } from './mirroredData';

export interface ProjMeta {
  description?: string;
  color?: string;
  start?: string;
}

export function readProjMeta(): Record<Id, ProjMeta> {
  return readLocal<Record<Id, ProjMeta>>(PROJ_META_KEY, {}, isPlainObject);
}

export function writeProjMeta(boardId: Id, meta: ProjMeta): void {
  writeLocal(PROJ_META_KEY, { ...readProjMeta(), [boardId]: meta });
  window.dispatchEvent(new Event(PROJ_META_CHANGED));
}
