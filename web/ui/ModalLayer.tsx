// Every modal is drawn in one layer at the end of the document, so that it covers the whole app:
// the sidebar and the top bar each form a layer of their own, and a dialog drawn inside either
// could never rise above the other.
import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';

export function ModalLayer({ children }: { children: ReactNode }) {
  return createPortal(children, document.body);
}
