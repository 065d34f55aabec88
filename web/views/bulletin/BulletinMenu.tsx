// The right-click menu of a card or row: opened at the pointer, kept inside the window.
import { PopupMenu, type MenuEntry } from '../../ui/Menu';

const WIDTH = 230;

export function menuPosition(x: number, y: number, entries: number) {
  const height = 38 * entries + 30;
  return {
    left: Math.max(0, Math.min(x, window.innerWidth - WIDTH)),
    top: Math.max(0, Math.min(y, window.innerHeight - height)),
  };
}

export function BulletinMenu(props: {
  x: number;
  y: number;
  label: string;
  entries: MenuEntry[];
  onClose: () => void;
}) {
  return (
    <PopupMenu
      title={props.label}
      hideTitle
      entries={props.entries}
      className="bulletin-menu"
      style={{
        position: 'fixed',
        width: WIDTH,
        ...menuPosition(props.x, props.y, props.entries.length),
      }}
      onClose={props.onClose}
    />
  );
}
