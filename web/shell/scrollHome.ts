// Bringing the page's scrolled areas back to the top left when another board or view shows.
// Asking a scroller to scroll lays the whole new page out at once, before its first paint, even
// when it is already at the top left; so the scrollers' positions are followed through their
// scroll events, and only those scrolled away are asked.

const SCROLLERS =
  '.grid-scroll, .table-frame, .timeline-scroll, .board-scroll, [data-scroll-reset]';

// Elements whose last scroll event left them away from the top left. A new element starts at
// the top left, and any later change of its offset (a clamp after its content shrank
// included) sends a scroll event.
const away = new Set<Element>();
let following = false;

function follow(): void {
  if (following || typeof document === 'undefined') return;
  following = true;
  document.addEventListener(
    'scroll',
    (e) => {
      const el = e.target instanceof Element ? e.target : document.scrollingElement;
      if (!el) return;
      if (el.scrollTop !== 0 || el.scrollLeft !== 0) away.add(el);
      else away.delete(el);
    },
    { capture: true, passive: true },
  );
}

follow();

export function scrollHome(content: HTMLElement | null): void {
  for (const el of Array.from(away)) {
    if (!el.isConnected) {
      away.delete(el);
      continue;
    }
    if (el === content || el.matches(SCROLLERS)) el.scrollTo?.(0, 0);
  }
}
