// Columns and boards for the automation tests.
import type { BoardBundle, Column, Group } from '../../board/types';

export function col(
  id: string,
  type: string,
  title: string,
  settings: Record<string, unknown> = {},
  pos = 0,
): Column {
  return { id, board_id: 'b', title, type, settings, pos, width: 150, hidden: 0 };
}

export const group = (id: string, title: string, pos = 0): Group => ({
  id,
  board_id: 'b',
  title,
  color: '#579bfc',
  pos,
  collapsed: 0,
});

export function bundleOf(
  columns: Column[],
  groups: Group[] = [],
  extra: Partial<BoardBundle> = {},
): BoardBundle {
  return {
    board: {
      id: 'b',
      name: 'Launch',
      icon: '',
      color: '',
      kind: 'project',
      description: '',
      created_at: 0,
      updated_at: 0,
      archived: 0,
    },
    groups,
    columns,
    items: [],
    cells: [],
    deps: [],
    people: [],
    automations: [],
    ...extra,
  };
}
