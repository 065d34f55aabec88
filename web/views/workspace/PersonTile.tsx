// A workspace member's round tile: initials on the person's own colour.
import { personLook } from '../../ui/Avatar';
import { tile_initials } from './logic';

export function PersonTile({ id, name, title }: { id: string; name: string; title?: string }) {
  return (
    <span className="ws-tile" title={title ?? name} style={personLook(name, id)}>
      {tile_initials(name)}
    </span>
  );
}
