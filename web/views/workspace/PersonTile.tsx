// A workspace member's round tile: initials on a colour of their id.
import { tile_color, tile_initials } from './logic';

export function PersonTile({ id, name, title }: { id: string; name: string; title?: string }) {
  return (
    <span className="ws-tile" title={title ?? name} style={{ background: tile_color(id) }}>
      {tile_initials(name)}
    </span>
  );
}
