// Printing a finished page through one hidden frame, so the web view's print dialog offers
// "Save as PDF" for exactly that page.
export const PRINT_FRAME_ID = 'velora-print-frame';

export function printHtml(html: string): void {
  let frame = document.getElementById(PRINT_FRAME_ID) as HTMLIFrameElement | null;
  if (!frame) {
    frame = document.createElement('iframe');
    frame.id = PRINT_FRAME_ID;
    frame.title = 'Print';
    frame.setAttribute('aria-hidden', 'true');
    // Printing needs the same origin and modals; scripts stay off all the same.
    frame.setAttribute('sandbox', 'allow-same-origin allow-modals');
    frame.style.cssText =
      'position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden';
    document.body.appendChild(frame);
  }
  const target = frame;
  target.onload = () => {
    target.onload = null;
    target.contentWindow?.focus();
    target.contentWindow?.print();
  };
  // The page holds escaped text and a style sheet only; nothing in it runs.
  target.srcdoc = html;
}
