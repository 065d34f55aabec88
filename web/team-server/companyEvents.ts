// The company stream: the chat stream also tells every user when the company's shared lists
// change ("templates", "programmes"). Pages that follow the stream share one connection.
import type { ChatEvent } from './chat/chatEvents';
import { follow_chat_events } from './chat/chatStreamGate';

export type CompanyEventHandler = (ev: ChatEvent) => void;

/** How long after the last event of a burst a followed list is fetched again. */
export const LIST_RELOAD_DELAY_MS = 300;

const handlers = new Set<CompanyEventHandler>();
let stop: (() => void) | null = null;

/** Calls `handler` with each event of the company stream until the answered function is called. */
export function subscribe_company_events(handler: CompanyEventHandler): () => void {
  handlers.add(handler);
  // The stream itself is held only while the policy allows chat.
  if (!stop) {
    stop = follow_chat_events((ev) => {
      // One follower's failure does not keep the event from the others.
      for (const h of [...handlers]) {
        try {
          h(ev);
        } catch (err) {
          console.error('company event handler failed', err);
        }
      }
    });
  }
  return () => {
    handlers.delete(handler);
    if (handlers.size === 0 && stop) {
      stop();
      stop = null;
    }
  };
}

/** Runs `reload` once a burst of events about the list `name` has settled. */
export function follow_company_list(
  name: 'templates' | 'programmes',
  reload: () => void,
  delay = LIST_RELOAD_DELAY_MS,
): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const off = subscribe_company_events((ev) => {
    if (ev.type !== name && ev.kind !== name) return;
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      reload();
    }, delay);
  });
  return () => {
    off();
    if (timer) clearTimeout(timer);
    timer = null;
  };
}
