// The browser database and the host adapter as the session code sees them.
import { vi } from 'vitest';

export function fake_indexed_db() {
  const deleteDatabase = vi.fn((_name: string) => {
    const req: { onsuccess?: () => void } = {};
    queueMicrotask(() => req.onsuccess?.());
    return req;
  });
  vi.stubGlobal('indexedDB', { deleteDatabase });
  return deleteDatabase;
}

export function fake_host() {
  const invoke = vi.fn(async (_cmd: string, _args?: object) => null);
  (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = { kind: 'desktop', invoke };
  return invoke;
}

export function remove_host(): void {
  delete (window as { __VELORA_HOST__?: unknown }).__VELORA_HOST__;
}
