// The details a new project was given that the backend does not keep: description, colour, start.
import type { Id } from '../../board/types';
import { isPlainObject, readLocal, writeLocal } from './localKeys';

export interface ProjMeta {
  description?: string;
  color?: string;
  start?: string;
}

export function readProjMeta(): Record<Id, ProjMeta> {
  return readLocal<Record<Id, ProjMeta>>('velora.proj-meta', {}, isPlainObject);
}

export function writeProjMeta(boardId: Id, meta: ProjMeta): void {
  writeLocal('velora.proj-meta', { ...readProjMeta(), [boardId]: meta });
}
