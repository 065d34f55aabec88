// The right-click menu of a card or row: opened at the pointer, kept inside the window.
import { useEffect, useRef } from 'react';

export interface BulletinMenuEntry {
  label: string;
  run: () => void;
  danger?: boolean;
  /** A line above this entry. */
  apart?: boolean;
}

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
  entries: BulletinMenuEntry[];
  onClose: () => void;
}) {
  const { onClose } = props;
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('pointerdown', onDown, true);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onDown, true);
      window.removeEventListener('keydown', onKey);
    };
  }, [onClose]);
  return (
    <div
      ref={ref}
      role="menu"
      aria-label={props.label}
      className="sb-menu popup-surface bulletin-menu"
      style={{
        position: 'fixed',
        width: WIDTH,
        ...menuPosition(props.x, props.y, props.entries.length),
      }}
    >
      {props.entries.map((e) => (
        <div key={e.label}>
          {e.apart ? <div className="bulletin-menu-sep" role="separator" /> : null}
          <button
            type="button"
            role="menuitem"
            className={e.danger ? 'sb-menu-item danger' : 'sb-menu-item'}
            onClick={() => {
              onClose();
              e.run();
            }}
          >
            <span className="sb-menu-label">{e.label}</span>
          </button>
        </div>
      ))}
    </div>
  );
}
