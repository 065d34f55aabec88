// A fixed pop-up menu: a title and rows of icon, label and hint. Any pointer press outside
// closes it.
import { Fragment, useEffect, useRef, type CSSProperties } from 'react';
import { Glyph } from './Icon';

export interface MenuEntry {
  icon?: string;
  label: string;
  hint?: string;
  danger?: boolean;
  /** A line above this entry. */
  apart?: boolean;
  run: () => void;
}

export function PopupMenu(props: {
  title: string;
  entries: MenuEntry[];
  style: CSSProperties;
  className?: string;
  /** The title only names the menu for assistive technology. */
  hideTitle?: boolean;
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
      className={`sb-menu popup-surface ${props.className ?? ''}`}
      role="menu"
      aria-label={props.title}
      style={props.style}
    >
      {props.hideTitle ? null : <div className="sb-menu-title">{props.title}</div>}
      {props.entries.map((e) => (
        <Fragment key={e.label}>
          {e.apart ? <div className="sb-menu-sep" role="separator" /> : null}
          <button
            type="button"
            role="menuitem"
            className={e.danger ? 'sb-menu-item danger' : 'sb-menu-item'}
            onClick={() => {
              onClose();
              e.run();
            }}
          >
            {e.icon ? (
              <span className="sb-menu-icon">
                <Glyph of={e.icon} />
              </span>
            ) : null}
            <span className="sb-menu-text">
              <span className="sb-menu-label">{e.label}</span>
              {e.hint ? <span className="sb-menu-hint">{e.hint}</span> : null}
            </span>
          </button>
        </Fragment>
      ))}
    </div>
  );
}
