// Printing a page through a hidden frame. The frame runs no scripts: the page is ours to print,
// never to execute.
export const PRINT_FRAME_ID = 'velora-print-frame';
const PRINT_DELAY_MS = 160;

export function printPage(html: string): HTMLIFrameElement {
  document.getElementById(PRINT_FRAME_ID)?.remove();
  const frame = document.createElement('iframe');
  frame.id = PRINT_FRAME_ID;
  frame.title = 'Print';
  frame.setAttribute('aria-hidden', 'true');
  // Same origin so that this page can open the frame's print dialog; modals for the dialog.
  frame.setAttribute('sandbox', 'allow-same-origin allow-modals');
  frame.style.cssText =
    'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden';
  frame.addEventListener(
    'load',
    () => {
      setTimeout(() => {
        try {
          frame.contentWindow?.focus();
          frame.contentWindow?.print();
        } catch {
          // a host without printing still keeps the stored copy
        }
      }, PRINT_DELAY_MS);
    },
    { once: true },
  );
  frame.srcdoc = html;
  document.body.appendChild(frame);
  return frame;
}
