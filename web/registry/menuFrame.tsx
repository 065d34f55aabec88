// The frame every registry menu sits in and the rows, captions and segment buttons inside it.

import { type ReactNode, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { FAINT, STUCK_COLOUR, sameBox } from './parts';
import { Glyph } from '../ui/Icon';

// ---- menu frame

/** Where a menu of that size goes for a point, kept 10 px inside the window. */
export function placeMenu(
  point: { x: number; y: number },
  size: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number; maxHeight: number } {
  const left = Math.max(10, Math.min(point.x, view.width - 10 - size.width));
  let top = point.y;
  if (top + size.height > view.height - 10) {
    top =
      point.y > view.height - point.y ? point.y - 24 - size.height : view.height - 10 - size.height;
  }
  top = Math.max(10, top);
  return { left, top, maxHeight: view.height - top - 10 };
}

export function MenuFrame(props: {
  x: number;
  y: number;
  width?: number;
  onClose: () => void;
  children: ReactNode;
}) {
  const panel = useRef<HTMLDivElement>(null);
  const width = props.width ?? 240;
  const [place, setPlace] = useState<ReturnType<typeof placeMenu> | null>(null);
  const { x, y, onClose } = props;

  useLayoutEffect(() => {
    const update = () => {
      const p = panel.current;
      if (!p) return;
      const next = placeMenu(
        { x, y },
        { width, height: p.scrollHeight },
        { width: window.innerWidth, height: window.innerHeight },
      );
      setPlace((old) => (old && sameBox(old, next) ? old : next));
    };
    update();
    // Pages of the column menu differ in height, so place again when the size changes.
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(update);
    if (panel.current) sizes?.observe(panel.current);
    return () => sizes?.disconnect();
  }, [x, y, width]);

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (panel.current?.contains(e.target as Node)) return;
      onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    // Presses are only watched once the click that opened the menu has passed.
    const timer = setTimeout(() => document.addEventListener('mousedown', onDown), 0);
    document.addEventListener('keydown', onKey);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  return (
    <div
      ref={panel}
      className="vx-menu popup-surface"
      role="menu"
      style={{
        position: 'fixed',
        zIndex: 1000,
        left: place?.left ?? x,
        top: place?.top ?? y,
        width,
        maxHeight: place ? place.maxHeight : '78vh',
        overflowY: 'auto',
      }}
    >
      {props.children}
    </div>
  );
}

export function Entry(props: {
  icon?: string;
  children: ReactNode;
  onClick?: () => void;
  danger?: boolean;
  disabled?: boolean;
  bold?: boolean;
}) {
  return (
    <button
      type="button"
      role="menuitem"
      className={props.danger ? 'vx-menu-entry vx-danger' : 'vx-menu-entry'}
      disabled={props.disabled}
      onClick={props.onClick}
      style={{
        display: 'flex',
        gap: 8,
        width: '100%',
        textAlign: 'left',
        fontWeight: props.bold ? 700 : undefined,
        color: props.danger ? STUCK_COLOUR : undefined,
      }}
    >
      {props.icon && (
        <span className="vx-menu-icon">
          <Glyph of={props.icon} />
        </span>
      )}
      <span>{props.children}</span>
    </button>
  );
}

export function Caption({ children }: { children: ReactNode }) {
  return (
    <div
      style={{
        fontSize: 10,
        textTransform: 'uppercase',
        letterSpacing: 0.5,
        ...FAINT,
        marginTop: 8,
      }}
    >
      {children}
    </div>
  );
}

export function Segments<T>(props: {
  options: { value: T; label: string }[];
  current: T;
  onPick: (v: T) => void;
}) {
  return (
    <div role="group" style={{ display: 'flex', gap: 2, flexWrap: 'wrap' }}>
      {props.options.map((o) => (
        <button
          key={o.label}
          type="button"
          aria-pressed={o.value === props.current}
          onClick={() => props.onPick(o.value)}
          style={{ fontWeight: o.value === props.current ? 700 : undefined }}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
