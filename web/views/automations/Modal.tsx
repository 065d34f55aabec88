// The frame of the automation dialogs, on the shared dialog surface: a click outside or Escape
// closes it.
import { useEffect, useRef, type ReactNode } from 'react';
import { ModalLayer } from '../../ui/ModalLayer';

export function Modal(props: {
  label: string;
  className?: string;
  onClose: () => void;
  children: ReactNode;
}) {
  const close = useRef(props.onClose);
  useEffect(() => {
    close.current = props.onClose;
  });
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        close.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <ModalLayer>
      <div
        className="dlg-backdrop"
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) props.onClose();
        }}
      >
        <div
          className={`dlg au-dlg ${props.className ?? ''}`}
          role="dialog"
          aria-modal="true"
          aria-label={props.label}
        >
          {props.children}
        </div>
      </div>
    </ModalLayer>
  );
}
