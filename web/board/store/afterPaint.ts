// Work a newly drawn page does not need for its first frame: run once that frame is painted.
// An animation-frame callback runs just before the paint; a timer set from it runs after.
export function afterPaint(run: () => void): void {
  if (typeof requestAnimationFrame !== 'function') {
    setTimeout(run, 0);
    return;
  }
  requestAnimationFrame(() => setTimeout(run, 0));
}
