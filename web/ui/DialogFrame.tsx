// The frame of a plain modal: a close button and the title over its content, closed by Escape
// or by a press on the backdrop around it.
import { useEffect, type ReactNode } from 'react';
import { ModalLayer } from './ModalLayer';

export function useEscapeToClose(onClose: () => void): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);
}

export function DialogFrame(props: {
  label: string;
  title: ReactNode;
  onClose: () => void;
  /** Classes of the dialog besides "dlg". */
  className?: string;
  backdropClassName?: string;
  closeMark?: ReactNode;
  children: ReactNode;
}) {
  const { onClose } = props;
  useEscapeToClose(onClose);
  return (
    <ModalLayer>
      <div
        className={props.backdropClassName ?? 'dlg-backdrop'}
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) onClose();
        }}
      >
        <div
          className={props.className ? `dlg ${props.className}` : 'dlg'}
          role="dialog"
          aria-modal="true"
          aria-label={props.label}
        >
          <button type="button" className="dlg-close" aria-label="Close" onClick={onClose}>
            {props.closeMark ?? '×'}
          </button>
          <h2 className="dlg-title">{props.title}</h2>
          {props.children}
        </div>
      </div>
    </ModalLayer>
  );
}
