// A filter chip of a bulletin page, pressed while its filter is on.
import type { ReactNode } from 'react';

export function BulletinChip(props: { on: boolean; onPick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={props.on ? 'ui-chip on bulletin-chip' : 'ui-chip bulletin-chip'}
      aria-pressed={props.on}
      onClick={props.onPick}
    >
      {props.children}
    </button>
  );
}
