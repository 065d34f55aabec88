// Home's cards reload shortly after the team server reports a change on any of its live
// streams: the notification stream (`velora:notify` for a new notification,
// `velora:server-changed` for a changed record) and the open board's stream. A burst of events
// gives one reload, 400 ms after its first event.
import { BULLETIN_CHANGED } from '../../team-server/bulletin';
import { NOTES_CHANGED } from './cards/personalCards';

export const LIVE_NUDGE_MS = 400;
export const LIVE_EVENTS = ['velora:notify', 'velora:server-changed', 'velora:board-event'];

/** Tells the cards that listen to reload. */
export function nudgeCards(): void {
  window.dispatchEvent(new CustomEvent(BULLETIN_CHANGED));
  window.dispatchEvent(new CustomEvent(NOTES_CHANGED));
}

/** Follows the live events until the answered stop function is called. */
export function follow_live_events(): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const onEvent = () => {
    timer ??= setTimeout(() => {
      timer = null;
      nudgeCards();
    }, LIVE_NUDGE_MS);
  };
  for (const name of LIVE_EVENTS) window.addEventListener(name, onEvent);
  return () => {
    if (timer !== null) clearTimeout(timer);
    for (const name of LIVE_EVENTS) window.removeEventListener(name, onEvent);
  };
}
