// The chat stream held only while the company allows chat. The server ends the stream and
// refuses new ones when chat is off, so it is closed as the policy turns chat off and opened
// again once it is back on, instead of knocking on a closed door every 30 s. A stream that goes
// down reads the policy again, as that is how the switch is usually first noticed.
import { POLICY_EVENT, chatAvailable, fetchPolicy } from '../policy';
import { open_chat_events, type ChatEventHandler } from './chatEvents';

const SERVER_EVENT = 'velora:server-changed';

/** Follows the chat stream whenever chat is available, until the answered function is called. */
export function follow_chat_events(handler: ChatEventHandler): () => void {
  let stop: (() => void) | null = null;
  const check = () => {
    if (chatAvailable()) {
      stop ??= open_chat_events(handler, () => {
        if (chatAvailable()) void fetchPolicy();
      });
    } else if (stop) {
      stop();
      stop = null;
    }
  };
  check();
  window.addEventListener(POLICY_EVENT, check);
  window.addEventListener(SERVER_EVENT, check);
  return () => {
    window.removeEventListener(POLICY_EVENT, check);
    window.removeEventListener(SERVER_EVENT, check);
    stop?.();
    stop = null;
  };
}
