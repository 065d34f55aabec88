// Rows shared by the registry's tests.
import type { Board } from '../../board/types';

/** The open board's own row, as a bundle carries it. */
export function boardRow(name = 'B'): Board {
  return {
    id: 'b1',
    name,
    icon: '',
    color: '',
    kind: '',
    description: '',
    created_at: 0,
    updated_at: 0,
    archived: 0,
  };
}
