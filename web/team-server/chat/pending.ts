// The conversation another page asks the chat page to show: kept until the page takes it, and
// announced as `velora:open-channel` for a chat page already open.
export const OPEN_CHANNEL_EVENT = 'velora:open-channel';

let pending: string | null = null;

export function open_channel(channelId: string): void {
  pending = channelId;
  if (typeof window !== 'undefined') {
    window.dispatchEvent(new CustomEvent(OPEN_CHANNEL_EVENT, { detail: { channelId } }));
  }
}

/** The pending conversation, cleared as it is taken. */
export function take_pending_channel(): string | null {
  const id = pending;
  pending = null;
  return id;
}
