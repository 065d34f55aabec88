// A panel that opens below a long table would open out of sight: as a ref, this scrolls it into
// view and puts the focus on its first control, where the hand goes next. Stable by identity, so
// it runs when the panel mounts (key the panel by what it is for).
export function bring_into_view(panel: HTMLElement | null) {
  if (!panel) return;
  panel.scrollIntoView?.({ block: 'nearest' });
  panel.querySelector<HTMLElement>('select, input, button')?.focus({ preventScroll: true });
}
