// Board records with every field filled, for tests that only care about a few of them.
import type { Column, Item } from '../types';

export const testColumn = (
  id: string,
  type: string,
  title: string,
  settings: Record<string, unknown> = {},
  pos = 0,
): Column => ({ id, board_id: 'b', title, type, settings, pos, width: 100, hidden: 0 });

export const testItem = (id: string, extra: Partial<Item> = {}): Item => ({
  id,
  board_id: 'b',
  group_id: 'g',
  parent_id: null,
  name: id,
  pos: 0,
  created_at: 0,
  updated_at: 0,
  deleted_at: null,
  ...extra,
});
