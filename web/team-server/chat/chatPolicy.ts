// What chat the company allows, and the event that says it may have changed.
import { chatAvailable, fetchPolicy, policy } from '../policy';
import { ServerError } from '../serverError';

export {
  POLICY_EVENT,
  chatAvailable as chat_available,
  chatDmsAvailable as chat_dms_available,
} from '../policy';

/** A refusal while the cached policy still allows chat: read the policy again, once. */
export function recheck_policy_after(e: unknown): void {
  if (e instanceof ServerError && e.status === 403 && chatAvailable()) void fetchPolicy();
}

/** An answer while the cached policy says chat is off: chat is back on, so read it again. */
export function recheck_policy_after_success(): void {
  if (!chatAvailable() && policy() !== null) void fetchPolicy();
}

/** Reads the policy when none is cached yet (direct messages are offered only under one). */
export function ensure_policy(): void {
  if (policy() === null) void fetchPolicy();
}
